/*
 * Checks QLibTiffHandler against libtiff itself by carrying random samples through files. In one
 * direction libtiff writes a file, sometimes patched afterwards, and the handler reads it; in the
 * other the handler writes and either libtiff or a second handler reads. The tests share one path
 * in the fixture's folder, so a file stays there for the next handler until something replaces it.
 * The helpers at the top turn samples into planes with padded rows, and pass on the handler's
 * status as an empty result. A handler keeps its first failure, so the tests open a new one for
 * each outcome that must stand by itself.
 */
#include <numeric>
#include <thread>

#include "tiff_testing.h"

namespace qvl::cal::imagefile {
namespace {

using test::TiffStorage;

// The rows are longer than their pixels, so that a wrong pitch shows.
PlaneShape ShapeOf(const Samples& image) {
  // For 21 samples of 8 bits a row needs 21 bytes and gets a pitch of 24. Rows read with a pitch
  // of 21 would drift by three bytes a row and no longer compare equal.
  return {image.width, image.height, BytesForBits(image.width * image.bits) + 3};
}

// Takes only the size, depth and channel count from the second argument, not its values. The
// result is empty if the handler has failed at any time, also before this call, so a caller may
// leave the header's status unchecked.
std::optional<ByteTable> ReadPlanes(QLibTiffHandler& tiff, const Samples& like) {
  const PlaneShape shape = ShapeOf(like);
  const int64_t size = shape.pitch * shape.height;
  ByteTable planes(size * like.channels);
  // Any count but 1 needs room for three planes: with two channels the third address would lie
  // past the end of the table. Callers therefore cut the image down to 1 or 3 channels first.
  if (like.channels == 1)
    tiff.ReadMonochrome(planes.data(), shape);
  else
    tiff.ReadColor({&planes[0], &planes[size], &planes[2 * size]}, shape);
  return tiff.ok() ? std::optional(planes) : std::nullopt;
}

// Overwrites the size, channels and depth of the given header with those of the image and keeps
// its other fields, such as compression and planar layout. The steps run in the order header,
// private block, pixels, close, and the first that fails ends the chain, so Close is not reached
// after a failure.
bool WriteImage(QLibTiffHandler& tiff, const Samples& image, NewImage header = {}) {
  header.width = image.width;
  header.height = image.height;
  header.samplesPerPixel = image.channels;
  header.bitsPerSample = image.bits;
  const PlaneShape shape = ShapeOf(image);
  const int64_t size = shape.pitch * shape.height;
  const ByteTable planes = image.Planes(shape.pitch);
  return tiff.WriteImageHeader(header) && tiff.WritePrivateHeader(CalibratedBlock(), kFamilyFileFormat) &&
         (image.channels == 1 ? tiff.WriteMonochrome(planes.data(), DataKind::Bands, shape)
                              : tiff.WriteColor({&planes[0], &planes[size], &planes[2 * size]}, shape)) &&
         tiff.Close();
}

// Red in the lowest byte, as ReadRgbaImage gives them.
std::vector<uint32_t> RgbaOf(const Samples& image) {
  std::vector<uint32_t> raster;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // Starts from full opacity. Samples 1, 2, 3 give 0xFF030201, and a grey sample 5 gives
      // 0xFF050505, since channel 0 then stands in for all three. Samples must fit in 8 bits, or
      // they would spill into the next channel.
      uint32_t pixel = 0xFF000000;
      for (uint16_t channel = 0; channel < 3; ++channel)
        pixel |= image.At(x, y, image.channels < 3 ? 0 : channel) << 8 * channel;
      raster.push_back(pixel);
    }
  }
  return raster;
}

std::optional<std::vector<uint32_t>> ReadRgba(QLibTiffHandler& tiff) {
  // The header must have been read before, as it sizes the raster. Widening the first factor keeps
  // the product from being computed in 32 bits.
  std::vector<uint32_t> raster(size_t{tiff.header().width} * tiff.header().length);
  tiff.ReadRgbaImage(raster, tiff.header().width, tiff.header().length);
  return tiff.ok() ? std::optional(raster) : std::nullopt;
}

// Adds the two directions of comparison to the shared fixture: write with libtiff and read back,
// or read what already lies at the path, which lets a test patch the file in between.
class LibTiffAdapter : public TiffTest {
 protected:
  void ExpectToRead(const Samples& image, const TiffStorage& storage, Status status = Status::Ok) const {
    SCOPED_TRACE(testing::Message() << image << ", compression " << storage.compression << ", separate "
                                    << storage.separate << ", tiles " << storage.tileSize);
    // The file stays at the path afterwards, and some tests open it again.
    test::WriteWithLibTiff(path_, image, storage);
    ExpectFileToRead(image, status);
  }

  void ExpectFileToRead(const Samples& image, Status status = Status::Ok) const {
    QLibTiffHandler tiff(path_);
    // The result is dropped because a refused header stays in the status. The read that follows
    // then adds nothing, and the check below sees the header's status, as for an unsupported
    // compression.
    tiff.ReadImageHeader();
    // Extra samples are not handed out: of two channels the first is wanted, of four the first
    // three.
    const Samples colors = image.FirstChannels(image.channels < 3 ? 1 : 3);
    const std::optional<ByteTable> planes = ReadPlanes(tiff, colors);
    EXPECT_EQ(tiff.status(), status);
    // An empty result never equals a table, so an expected success also needs the read to have
    // succeeded. The comparison takes in the padding of the rows, which the read must leave alone.
    // Where a failure is expected the pixels are not looked at.
    EXPECT_TRUE(status != Status::Ok || planes == colors.Planes(ShapeOf(colors).pitch));
  }

  Status HeaderStatus(const AdapterOptions& options = {}) const {
    return QLibTiffHandler(path_, options).ReadImageHeader();
  }

  // Neither side is a multiple of 16, so tiles at the right and bottom edges reach past the image.
  const Samples grey_ = Samples::Random(21, 19, 1, 8);
};

TEST_F(LibTiffAdapter, ReadsStripsAndTilesOfEveryDepthInBothByteOrders) {
  for (const uint16_t channels : {1, 3, 4}) {
    for (const uint16_t bits : {1, 8, 16, 32, 64}) {
      const Samples image = Samples::Random(21, 19, channels, bits);
      // In libtiff's modes the l asks for a little-endian file and the b for a big-endian one, so
      // both orders are met whatever the machine's own is.
      const char* const mode = channels == 3 ? "wl" : "wb";
      for (const bool separate : {false, true}) {
        // Tiles are refused for 1-bit samples, and for separate planes of more than one channel
        // unless they are 8-bit. So 3 channels of 16 bits in separate tiles are refused, while the
        // same samples interleaved are read.
        const bool readsTiles = bits != 1 && (bits == 8 || !separate || channels == 1);
        ExpectToRead(image, {.mode = mode, .separate = separate});
        ExpectToRead(image, {.mode = mode, .separate = separate, .tileSize = 16},
                     readsTiles ? Status::Ok : Status::UnsupportedLayout);
      }
    }
  }
  ExpectToRead(Samples::Random(21, 19, 2, 16), {});
  // The same two channels that are read when interleaved are refused as separate planes.
  ExpectToRead(Samples::Random(21, 19, 2, 16), {.separate = true}, Status::UnsupportedLayout);
}

TEST_F(LibTiffAdapter, ReadsChunksOfAnySizeThroughBothInterfaces) {
  // For an image of 70 by 37, tiles of 16 make 5 by 3 and tiles of 64 make 2 by 1. Strips of 5
  // rows make 8, the last with 2 rows, and a strip of 64 rows is taller than the whole image.
  const TiffStorage layouts[] = {{.tileSize = 16},    {.tileSize = 32},    {.tileSize = 48},
                                 {.tileSize = 64},    {.rowsPerStrip = 1}, {.rowsPerStrip = 5},
                                 {.rowsPerStrip = 64}};
  for (const uint16_t channels : {1, 3}) {
    const Samples image = Samples::Random(70, 37, channels, 8);
    for (TiffStorage storage : layouts) {
      for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS}) {
        storage.compression = compression;
        ExpectToRead(image, storage);
        // A second handler reads the same file through the RGBA interface, so that the two reads
        // share no state.
        QLibTiffHandler tiff(path_);
        tiff.ReadImageHeader();
        EXPECT_EQ(ReadRgba(tiff), RgbaOf(image)) << static_cast<int>(tiff.status());
      }
    }
  }
}

// Another process may cut a file short while it is open. Mapped, the pixels past its new end would end this
// process with a signal; read, they are a failure.
TEST_F(LibTiffAdapter, AFileCutShortWhileItIsOpenFailsTheRead) {
  const Samples image = Samples::Random(256, 256, 1, 8);
  // Uncompressed, the pixels alone take 65536 bytes, so a file of 4096 must lack most of them.
  test::WriteWithLibTiff(path_, image, {.compression = COMPRESSION_NONE});
  QLibTiffHandler tiff(path_);
  // The header is read before the cut, so that the failure can only come from the pixels.
  ASSERT_EQ(tiff.ReadImageHeader(), Status::Ok);
  std::filesystem::resize_file(path_, 4096);
  EXPECT_FALSE(ReadPlanes(tiff, image));
  EXPECT_EQ(tiff.status(), Status::StripReadFailed);
}

// Unmapped, libtiff reads a plain strip whole from its offset, even past the bytes that the strip holds.
TEST_F(LibTiffAdapter, RefusesChunksThatHoldFewerBytesThanTheirRowsNeed) {
  const Samples grey = Samples::Random(21, 19, 1, 8);
  const TiffStorage layouts[] = {
      {.rowsPerStrip = 1}, {.rowsPerStrip = 5}, {.tileSize = 16}, {.tileSize = 32}};
  // Stands for what the patched file claims. Only its shape counts here: rows of 21 samples of 16
  // bits, which is 42 bytes and a pitch of 45.
  const Samples wider = {grey.width, grey.height, 1, 16, grey.values};
  // Reads the file at the path through both interfaces, each with a new handler because a failure
  // stays. The header must still be accepted, so the refusal has to come from the comparison of
  // bytes held and bytes needed.
  const auto expectRefused = [&](const char* damage, const TiffStorage& storage, const Samples& claimed) {
    SCOPED_TRACE(testing::Message() << damage << ", compression " << storage.compression << ", tiles "
                                    << storage.tileSize << ", rows " << storage.rowsPerStrip);
    // So that no read runs into the end of the file.
    ByteTable file = test::ReadFile(path_);
    // Bytes added at the end move nothing, so the offsets in the file still hold.
    file.resize(file.size() + 4096);
    test::WriteFile(path_, file);
    for (const bool rgba : {false, true}) {
      QLibTiffHandler tiff(path_);
      ASSERT_EQ(tiff.ReadImageHeader(), Status::Ok);
      EXPECT_FALSE(rgba ? ReadRgba(tiff).has_value() : ReadPlanes(tiff, claimed).has_value());
      // The RGBA interface reports one status for both layouts, while the plane interface tells a
      // tile from a strip.
      EXPECT_EQ(tiff.status(), rgba               ? Status::ReadFailed
                               : storage.tileSize ? Status::TileReadFailed
                                                  : Status::StripReadFailed);
    }
  };
  for (TiffStorage storage : layouts) {
    for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS}) {
      storage.compression = compression;
      test::WriteWithLibTiff(path_, grey, storage);
      // Doubles what each row needs without touching the data: a strip of 5 rows holds 105 bytes
      // once decoded and now needs 210, and a tile of 16 holds 256 and needs 512.
      PatchEntry(Tag::BitsPerSample, Part::Value, 16);
      expectRefused("8-bit samples said to be 16-bit", storage, wider);
    }
  }
  // A lone tile, whose byte count lies in its entry.
  test::WriteWithLibTiff(path_, grey, {.tileSize = 32});
  // The image of 21 by 19 fits into this one tile, whose 32 rows of 32 bytes need 1024 bytes, so
  // the entry now says 1023.
  PatchEntry(Tag{TIFFTAG_TILEBYTECOUNTS}, Part::Value, 32 * 32 - 1);
  expectRefused("a byte short", {.tileSize = 32}, grey);

  // libtiff takes too small a count of a lone plain strip for a writer's mistake, and reads the image's rows
  // where the file has them.
  test::WriteWithLibTiff(path_, grey, {.rowsPerStrip = 0});
  // The strip needs 399 bytes and is said to hold 398. The same shortage that fails the tile above
  // must give the whole image here.
  PatchEntry(Tag::StripByteCounts, Part::Value, 21 * 19 - 1);
  ExpectFileToRead(grey);
}

// A read answers only whether the adapter had failed before it; how the read went is in the status.
TEST_F(LibTiffAdapter, ADamagedChunkEndsTheReadOnlyWhereItsPlaneSharesTheChunksWithOthers) {
  // Fills the planes before the read, so that a byte never written can be told from one that was.
  constexpr uint8_t kUntouched = 0xAB;
  // A rectangle of one plane, with right and bottom exclusive. Where read is set its bytes must
  // equal the image's, and elsewhere they must still hold the fill.
  struct Region {
    uint16_t plane;
    uint32_t left, top, right, bottom;
    bool read;
  };
  const struct {
    uint16_t channels;
    TiffStorage storage;
    std::vector<Region> regions;
  } cases[] = {
      // The third strip, rows 10 to 14, is damaged: what follows it is not read when its samples are
      // interleaved. (libtiff would take the first two counts for a writer's mistake if they differed.)
      {1, {.rowsPerStrip = 5}, {{0, 0, 0, 64, 10, true}, {0, 0, 10, 64, 40, false}}},
      {3,
       {.rowsPerStrip = 5},
       {{0, 0, 0, 64, 10, true},
        {2, 0, 0, 64, 10, true},
        {0, 0, 10, 64, 40, false},
        {2, 0, 10, 64, 40, false}}},
      {3,
       {.separate = true, .rowsPerStrip = 5},
       {{0, 0, 10, 64, 15, false},
        {0, 0, 15, 64, 40, true},
        {1, 0, 0, 64, 40, true},
        {2, 0, 0, 64, 40, true}}},
      // The third tile of the first row is damaged: the rest of that row of tiles is not read when its
      // samples are interleaved.
      {1, {.tileSize = 16}, {{0, 0, 0, 32, 16, true}, {0, 32, 0, 64, 16, false}, {0, 0, 16, 64, 40, true}}},
      {3,
       {.tileSize = 16},
       {{1, 0, 0, 32, 16, true},
        {0, 32, 0, 64, 16, false},
        {1, 32, 0, 64, 16, false},
        {2, 0, 16, 64, 40, true}}},
      {3,
       {.separate = true, .tileSize = 16},
       {{0, 32, 0, 48, 16, false},
        {0, 48, 0, 64, 16, true},
        {0, 0, 16, 64, 40, true},
        {1, 0, 0, 64, 40, true}}},
  };
  // At this size a plane has 8 strips of 5 rows, or 4 tiles across and 3 down, of which the last
  // row of tiles lies half outside the image. The tile at index 2 covers columns 32 to 47 of the
  // top 16 rows.
  const Samples image = Samples::Random(64, 40, 3, 8);
  for (const auto& [channels, storage, regions] : cases) {
    SCOPED_TRACE(testing::Message() << channels << " channels, separate " << storage.separate << ", tiles "
                                    << storage.tileSize);
    const Samples colors = image.FirstChannels(channels);
    test::WriteWithLibTiff(path_, colors, storage);
    // The index counts from 0 through the first plane before any other, so with separate planes
    // the damage falls in plane 0 and the other two must arrive whole.
    ShortenChunk(storage.tileSize ? Tag{TIFFTAG_TILEBYTECOUNTS} : Tag::StripByteCounts, 2);

    QLibTiffHandler tiff(path_);
    ASSERT_EQ(tiff.ReadImageHeader(), Status::Ok);
    const PlaneShape shape = ShapeOf(colors);
    const int64_t size = shape.pitch * shape.height;
    ByteTable planes(size * channels, kUntouched);
    // Both calls fill the same table, so that the second can be seen to write nothing.
    const auto read = [&] {
      return channels == 1 ? tiff.ReadMonochrome(planes.data(), shape)
                           : tiff.ReadColor({&planes[0], &planes[size], &planes[2 * size]}, shape);
    };
    EXPECT_EQ(read(), ReadStart::Begun);
    EXPECT_EQ(tiff.status(), storage.tileSize ? Status::TileReadFailed : Status::StripReadFailed);
    const ByteTable wanted = colors.Planes(shape.pitch);
    for (const Region& region : regions) {
      for (uint32_t y = region.top; y < region.bottom; ++y) {
        for (uint32_t x = region.left; x < region.right; ++x) {
          // One byte per sample, planes one after the other. With a pitch of 67 and 40 rows a
          // plane takes 2680 bytes, so plane 2, row 10, column 0 is at 5360 + 670 = 6030.
          const int64_t at = region.plane * size + y * shape.pitch + x;
          ASSERT_EQ(planes[at], region.read ? wanted[at] : kUntouched)
              << "plane " << region.plane << ", x " << x << ", y " << y;
        }
      }
    }
    const ByteTable afterFirst = planes;
    EXPECT_EQ(read(), ReadStart::AlreadyFailed);
    EXPECT_EQ(planes, afterFirst);
  }
}

TEST_F(LibTiffAdapter, ReadsTheSupportedCompressionsAlsoWithoutRowsPerStrip) {
  for (const uint16_t compression :
       {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_DEFLATE})
    ExpectToRead(grey_, {.compression = compression, .rowsPerStrip = 0});
  // The fax codings hold black and white only, hence the 1-bit image.
  for (const uint16_t compression : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4})
    ExpectToRead(Samples::Random(21, 19, 1, 1), {.compression = compression});
  // Deflate has two codes in TIFF, and the adapter takes COMPRESSION_DEFLATE but not this one.
  ExpectToRead(grey_, {.compression = COMPRESSION_ADOBE_DEFLATE}, Status::UnsupportedCompression);

  test::WriteWithLibTiff(path_, grey_, {.mode = "wb", .compression = COMPRESSION_LZW});
  QLibTiffHandler tiff(path_);
  tiff.ReadImageHeader();
  // The compression is added to the plain format's 4096, and libtiff's code for LZW is 5.
  EXPECT_EQ(tiff.InquireImageFile(Inquiry::FileFormat), 4096 + 5);
  EXPECT_EQ(tiff.InquireImageFile(Inquiry::ByteOrder), 0x80000);
}

TEST_F(LibTiffAdapter, TransfersOnlyWhatBothTheImageAndThePlaneHave) {
  const Samples image{3, 2, 1, 8, {1, 2, 3, 4, 5, 6}};
  test::WriteWithLibTiff(path_, image);
  QLibTiffHandler reader(path_);
  reader.ReadImageHeader();
  ByteTable plane(9, 9);
  // The plane is 2 wide and 3 high with a pitch of 3, the image 3 wide and 2 high, so 2 columns of
  // 2 rows are carried over. The third column, the third row and the padding keep their 9.
  EXPECT_EQ(reader.ReadMonochrome(plane.data(), {2, 3, 3}), ReadStart::Begun);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(plane, (ByteTable{1, 2, 9, 4, 5, 9, 9, 9, 9}));

  QLibTiffHandler writer(path_, {.mode = OpenMode::Write});
  // The other way round, the image's third column has no source in a plane 2 wide and is written
  // as 0.
  EXPECT_TRUE(writer.WriteImageHeader({.width = 3, .height = 2}) &&
              writer.WriteMonochrome(plane.data(), DataKind::Bands, {2, 2, 3}) && writer.Close());
  EXPECT_THAT(test::ReadWithLibTiff(path_).values, testing::ElementsAre(1, 2, 0, 4, 5, 0));
}

// Of separate planes, a colour read takes in every colour band, a fourth too, and of tiles every sample.
TEST_F(LibTiffAdapter, AColourReadOfSeparatePlanesSeesDamageInWhatItDrops) {
  const Samples image = Samples::Random(64, 40, 4, 8);
  // Declares that no sample is an extra one, which makes the fourth a colour like the rest. The
  // tiled case does without this, as there the fourth plane is read whatever it is.
  const auto fourColours = [](TIFF* tiff) { TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 0, nullptr); };
  const struct {
    TiffStorage storage;
    Tag byteCounts;
    // Chunks are numbered plane after plane. Each plane has 8 strips or 12 tiles, so the third
    // chunk of the fourth plane is strip 26 or tile 38.
    uint32_t chunk;  // of the fourth plane
    Status status;
  } cases[] = {
      {{.separate = true, .rowsPerStrip = 5, .moreTags = fourColours},
       Tag::StripByteCounts,
       3 * 8 + 2,
       Status::StripReadFailed},
      {{.separate = true, .tileSize = 16}, Tag{TIFFTAG_TILEBYTECOUNTS}, 3 * 12 + 2, Status::TileReadFailed},
  };
  for (const auto& [storage, byteCounts, chunk, status] : cases) {
    test::WriteWithLibTiff(path_, image, storage);
    ShortenChunk(byteCounts, chunk);
    QLibTiffHandler tiff(path_);
    ASSERT_EQ(tiff.ReadImageHeader(), Status::Ok);
    // Asks for three channels, none of which is damaged, and must fail all the same.
    EXPECT_FALSE(ReadPlanes(tiff, image.FirstChannels(3)));
    EXPECT_EQ(tiff.status(), status) << "tiles " << storage.tileSize;
  }
}

// A grey image has no green or blue to give, whether its one sample is alone or has an extra one beside it.
TEST_F(LibTiffAdapter, AColourReadOfAnImageWithFewerColoursIsRefused) {
  for (const uint16_t channels : {1, 2}) {
    test::WriteWithLibTiff(path_, Samples::Random(8, 4, channels, 8));
    QLibTiffHandler tiff(path_);
    ASSERT_EQ(tiff.ReadImageHeader(), Status::Ok);
    // Three planes of 8 by 4 bytes start at 0, 32 and 64. The refusal must leave them all at 7,
    // although the call answers Begun because nothing had failed before it.
    ByteTable planes(3 * 8 * 4, 7);
    EXPECT_EQ(tiff.ReadColor({&planes[0], &planes[32], &planes[64]}, {8, 4, 8}), ReadStart::Begun);
    EXPECT_EQ(tiff.status(), Status::UnsupportedLayout) << channels;
    EXPECT_EQ(planes, ByteTable(3 * 8 * 4, 7)) << channels;
  }
}

TEST_F(LibTiffAdapter, TheRgbaInterfaceFillsTheTopLeftOfTheImageThatTheRasterHolds) {
  const Samples image = Samples::Random(40, 21, 3, 8);
  const std::vector<uint32_t> whole = RgbaOf(image);
  for (const TiffStorage& storage : {TiffStorage{}, TiffStorage{.tileSize = 16}}) {
    test::WriteWithLibTiff(path_, image, storage);
    // The whole image, then one cut in width, one in height and one in both. A width of 17 needs a
    // single column of the second tile, and 9 by 13 stays within the first.
    for (const auto& [width, height] : {std::pair{40U, 21U}, {17U, 21U}, {40U, 5U}, {9U, 13U}}) {
      QLibTiffHandler tiff(path_);
      ASSERT_EQ(tiff.ReadImageHeader(), Status::Ok);
      std::vector<uint32_t> raster(width * height);
      EXPECT_EQ(tiff.ReadRgbaImage(raster, width, height), ReadStart::Begun);
      EXPECT_EQ(tiff.status(), Status::Ok);
      for (uint32_t y = 0; y < height; ++y) {
        // Rows of the raster are as long as the width asked for, those of the whole image 40. The
        // end is reached by adding to the row's address, as indexing it directly would go past the
        // vector in the last row.
        ASSERT_TRUE(std::equal(&raster[y * width], &raster[y * width] + width, &whole[y * image.width]))
            << "tiles " << storage.tileSize << ", " << width << " x " << height << ", row " << y;
      }
    }
  }
  // libtiff fills as much as it is told, so a raster too small for that is refused.
  QLibTiffHandler tiff(path_);
  tiff.ReadImageHeader();
  // Its highest byte is 0, while a pixel read from this opaque image has 0xFF there, so no pixel
  // can pass for it.
  constexpr uint32_t kUntouched = 0xABCDEF;
  std::vector<uint32_t> storage(40 * 21, kUntouched);
  // The span offers 839 entries for 840 pixels. The storage behind it does have the last one, so a
  // write past the span would show there and not run out of memory.
  EXPECT_EQ(tiff.ReadRgbaImage(std::span(storage).first(40 * 21 - 1), 40, 21), ReadStart::Begun);
  EXPECT_EQ(tiff.status(), Status::SizeMismatch);
  EXPECT_EQ(storage.back(), kUntouched);
}

// The header keeps what the call has set by the time that it fails.
TEST_F(LibTiffAdapter, AHeaderThatCannotBeWrittenKeepsWhatWasSetBeforeTheRefusal) {
  // The width is the one to be found afterwards. A bad depth is refused before the size is set,
  // which leaves 0, and a missing compression after it, which leaves 5.
  const struct {
    NewImage image;
    Status status;
    double width;
  } cases[] = {
      {{.width = 5, .height = 4, .samplesPerPixel = 3, .bitsPerSample = 12}, Status::UnsupportedBitDepth, 0},
      {{.width = 5, .height = 4, .samplesPerPixel = 3, .compression = Compression::Unset},
       Status::UnsupportedCompression,
       5},
  };
  // Takes a copy of each case, as the resolutions are filled in here.
  for (auto [image, status, width] : cases) {
    image.xResolution = 300;
    image.yResolution = 150;
    QLibTiffHandler tiff(path_, {.mode = OpenMode::Write});
    EXPECT_FALSE(tiff.WriteImageHeader(image));
    EXPECT_EQ(tiff.status(), status);
    EXPECT_EQ(tiff.InquireImageFile(Inquiry::XResolution), 300);
    EXPECT_EQ(tiff.InquireImageFile(Inquiry::YResolution), 150);
    EXPECT_EQ(tiff.InquireImageFile(Inquiry::Bands), 3);
    EXPECT_EQ(tiff.InquireImageFile(Inquiry::Width), width);
    EXPECT_EQ(tiff.InquireImageFile(Inquiry::Length), width == 0 ? 0 : 4);
    // Without a compression, the plain file format has nothing added to it but the missing one's -1.
    EXPECT_EQ(tiff.InquireImageFile(Inquiry::FileFormat), 4096 - 1);
    EXPECT_FALSE(tiff.Close());
  }
  // Neither failed writer may leave a file at the path.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(LibTiffAdapter, LibTiffReadsWhatItWrites) {
  for (const uint16_t channels : {1, 3}) {
    for (const uint16_t bits : {1, 8, 16, 32, 64}) {
      for (const PlanarConfiguration planar :
           {PlanarConfiguration::Contiguous, PlanarConfiguration::Separate}) {
        const Samples image = Samples::Random(21, 5, channels, bits);
        // Group 3 codes one black and white band, so the other images take LZW.
        const bool fax = bits == 1 && channels == 1;
        // Only the 32-bit images are written little-endian, so both orders pass through libtiff.
        QLibTiffHandler tiff(path_,
                             {.mode = OpenMode::Write,
                              .byteOrder = bits == 32 ? ByteOrder::LittleEndian : ByteOrder::BigEndian});
        ASSERT_TRUE(WriteImage(
            tiff, image,
            {.compression = fax ? Compression::Group3 : Compression::Lzw, .planarConfiguration = planar}));
        EXPECT_EQ(test::ReadWithLibTiff(path_), image);
      }
    }
  }
}

// All rows of the first band, then all of the next: interleaved strips take them sample by sample.
TEST_F(LibTiffAdapter, WritesBandsOneAfterTheOtherIntoEitherLayout) {
  const Samples image = Samples::Random(21, 5, 3, 8);
  const PlaneShape shape = ShapeOf(image);
  // One table holds all three bands, and WriteMonochrome gets a single address for it. It takes
  // the channel count from the header, so the table must hold pitch times height bytes for each
  // band.
  const ByteTable planes = image.Planes(shape.pitch);
  for (const PlanarConfiguration planar : {PlanarConfiguration::Contiguous, PlanarConfiguration::Separate}) {
    QLibTiffHandler tiff(path_, {.mode = OpenMode::Write});
    ASSERT_TRUE(tiff.WriteImageHeader({.width = image.width,
                                       .height = image.height,
                                       .samplesPerPixel = image.channels,
                                       .planarConfiguration = planar}) &&
                tiff.WriteMonochrome(planes.data(), DataKind::Bands, shape) && tiff.Close());
    EXPECT_EQ(test::ReadWithLibTiff(path_), image) << static_cast<int>(planar);
  }
}

TEST_F(LibTiffAdapter, ThePrivateBlockSurvivesEveryKindOfFile) {
  for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    for (const bool large : {false, true}) {
      ByteTable memory;
      QLibTiffHandler writer(AdapterOptions{.byteOrder = order, .largeFile = large});
      ASSERT_EQ(writer.OpenOutputMemoryStream(memory), Status::Ok);
      ASSERT_TRUE(WriteImage(writer, grey_));
      // The table is used once WriteImage has closed the writer.
      test::WriteFile(path_, memory);
      // The appender is told neither byte order nor file size. It has to go by the file, and the
      // second directory is checked for the first one's order below.
      QLibTiffHandler appender(path_, {.mode = OpenMode::Append});
      ASSERT_TRUE(WriteImage(appender, grey_));

      QLibTiffHandler fromMemory(AdapterOptions{});
      QLibTiffHandler fromFile(path_);
      fromMemory.OpenInputMemoryStream(memory);
      // Directory 0 is read from memory and directory 1 from the file, so one pass covers a block
      // written to a stream and one appended on disk.
      ASSERT_EQ(fromMemory.ReadImageHeader(0), Status::Ok);
      ASSERT_EQ(fromFile.ReadImageHeader(1), Status::Ok);
      for (QLibTiffHandler* reader : {&fromMemory, &fromFile}) {
        EXPECT_EQ(reader->header().byteOrder, order);
        BlockReadError error;
        EXPECT_EQ(reader->ReadPrivateHeader(error)->table2, CalibratedBlock().table2);
        EXPECT_EQ(ReadPlanes(*reader, grey_), grey_.Planes(ShapeOf(grey_).pitch));
      }
    }
  }
}

// The high bytes replace the entries where libtiff keeps them, so that its RGBA interface takes the same
// colours, also from a colormap whose entries are all below 256, which it would otherwise take as 8-bit.
TEST_F(LibTiffAdapter, AColormapComesBackAsItsHighBytes) {
  // The first map runs from 0x1200 to 0x14FF, so entry 1 has the high bytes 0x12, 0x13, 0x14 and
  // the pixel is 0xFF141312. The second stays below 256, so its high bytes are 0 and the pixel is
  // black; taken as 8-bit it would be 0x13 in each channel.
  for (const auto& [first, modulus] : {std::pair{0x1200, 0x10000}, {0x12, 0x100}}) {
    std::vector<uint16_t> colormap(3 * 256);
    for (size_t i = 0; i < colormap.size(); ++i)
      colormap[i] = static_cast<uint16_t>((first + i) % modulus);
    QLibTiffHandler writer(path_, {.mode = OpenMode::Write});
    writer.WriteImageHeader({.width = 1, .height = 1});
    writer.SetImageTag(Tag::PhotometricInterpretation, std::array<uint16_t, 1>{PHOTOMETRIC_PALETTE});
    writer.SetImageTag(Tag::ColorMap, colormap);
    // The tag goes to the file; the writer keeps the interpretation that its header chose.
    EXPECT_EQ(writer.header().photometric, Photometric::MinIsBlack);
    const uint8_t index = 1;
    ASSERT_TRUE(writer.WriteMonochrome(&index, DataKind::Bands, {1, 1, 1}) && writer.Close());

    QLibTiffHandler reader(path_, {.rgbaSetting = 2});
    // Reducing the same entries a second time would turn 0x12 into 0, which the repeated read
    // would bring out.
    ASSERT_EQ(reader.ReadImageHeader(), Status::Ok);
    ASSERT_EQ(reader.ReadImageHeader(), Status::Ok);  // afresh, and so reduced only once
    ASSERT_EQ(reader.InquireImageFile(Inquiry::ColormapEntries), 256);
    const auto highByte = [&](int channel) { return colormap[channel * 256 + index] >> 8; };
    ASSERT_EQ(reader.GetColormap().size(), 3 * 256);
    // The map holds 256 entries of red, then green, then blue, so this is blue's entry 1.
    EXPECT_EQ(reader.GetColormap()[2 * 256 + index], highByte(2));
    uint32_t pixel = 0;
    EXPECT_EQ(reader.ReadRgbaImage({&pixel, 1}, 1, 1), ReadStart::Begun);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(pixel, 0xFF000000 | highByte(2) << 16 | highByte(1) << 8 | highByte(0)) << first;
    // A failed adapter gives none.
    EXPECT_EQ(reader.ReadRgbaImage({}, 1, 1), ReadStart::Begun);
    // The empty raster above is too small for one pixel, which fails the reader that was sound
    // until then.
    EXPECT_TRUE(reader.GetColormap().empty());
  }
}

// A header is written over an earlier failure, which stays the answer; an adapter without a file has none.
TEST_F(LibTiffAdapter, WritesAHeaderOverAnEarlierFailureThatStaysItsAnswer) {
  QLibTiffHandler tiff(path_, {.mode = OpenMode::Write});
  EXPECT_FALSE(tiff.WriteImageHeader({.width = 5, .height = 4, .bitsPerSample = 12}));
  // This header is sound in itself and is refused for the failure before it, yet its size replaces
  // the one asked for first.
  EXPECT_FALSE(tiff.WriteImageHeader({.width = 7, .height = 3}));
  EXPECT_EQ(tiff.status(), Status::UnsupportedBitDepth);
  EXPECT_EQ(tiff.InquireImageFile(Inquiry::Width), 7);
  EXPECT_EQ(tiff.InquireImageFile(Inquiry::Length), 3);
  EXPECT_FALSE(tiff.Close());

  QLibTiffHandler unopened({.mode = OpenMode::Write});
  EXPECT_FALSE(unopened.WriteImageHeader({.width = 1, .height = 1}));
  EXPECT_EQ(unopened.status(), Status::WriteFailed);
  // A new handler, since the one above has already failed and would show the same status whatever
  // the tag did.
  QLibTiffHandler unopenedForTags({.mode = OpenMode::Write});
  unopenedForTags.SetImageTag(Tag::PhotometricInterpretation, std::array<uint16_t, 1>{PHOTOMETRIC_PALETTE});
  EXPECT_EQ(unopenedForTags.status(), Status::WriteFailed);
}

// An image tag is never read past the values that the caller gives.
TEST_F(LibTiffAdapter, TakesNoImageTagFromTooFewValues) {
  QLibTiffHandler tiff(path_, {.mode = OpenMode::Write});
  ASSERT_TRUE(tiff.WriteImageHeader({.width = 1, .height = 1}));
  // Without a value this tag is passed over and the handler stays good. It has to come before the
  // colormap, whose failure would stay.
  tiff.SetImageTag(Tag::PhotometricInterpretation, {});
  EXPECT_TRUE(tiff.ok());
  EXPECT_EQ(tiff.header().photometric, Photometric::MinIsBlack);
  // libtiff would take 256 entries of each channel.
  tiff.SetImageTag(Tag::ColorMap, {});
  EXPECT_EQ(tiff.status(), Status::UnsupportedLayout);
}

// Each directory is read afresh: nothing that an earlier one said stays behind for the tags this one lacks.
TEST_F(LibTiffAdapter, ReadsEachDirectoryWithoutWhatAnEarlierOneSaid) {
  const std::vector<uint16_t> colormap(3 * 256, 0x1200);
  const uint8_t index = 1;
  QLibTiffHandler first(path_, {.mode = OpenMode::Write});
  // The first directory gets a resolution and a colormap, the second neither, so whatever the
  // reader still shows of them after moving on is left over.
  first.WriteImageHeader({.width = 1, .height = 1, .xResolution = 300, .yResolution = 150});
  first.SetImageTag(Tag::PhotometricInterpretation, std::array<uint16_t, 1>{PHOTOMETRIC_PALETTE});
  first.SetImageTag(Tag::ColorMap, colormap);
  ASSERT_TRUE(first.WriteMonochrome(&index, DataKind::Bands, {1, 1, 1}) && first.Close());
  QLibTiffHandler second(path_, {.mode = OpenMode::Append});
  ASSERT_TRUE(second.WriteImageHeader({.width = 1, .height = 1}) &&
              second.WriteMonochrome(&index, DataKind::Bands, {1, 1, 1}) && second.Close());

  QLibTiffHandler reader(path_);
  ASSERT_EQ(reader.ReadImageHeader(0), Status::Ok);
  ASSERT_EQ(reader.InquireImageFile(Inquiry::HasColormap), 1);
  ASSERT_EQ(reader.InquireImageFile(Inquiry::XResolution), 300);
  ASSERT_EQ(reader.ReadImageHeader(1), Status::Ok);
  EXPECT_EQ(reader.InquireImageFile(Inquiry::HasColormap), 0);
  EXPECT_EQ(reader.InquireImageFile(Inquiry::ColormapEntries), -1);
  EXPECT_TRUE(reader.GetColormap().empty());
  EXPECT_EQ(reader.InquireImageFile(Inquiry::XResolution), 0);
  // With no resolution to divide, the ratio has to come out as 1, not as something made of the
  // earlier 300 and 150.
  EXPECT_EQ(reader.InquireImageFile(Inquiry::PixelAspectRatio), 1);
  // There is no third directory, whose header would otherwise be the second's.
  EXPECT_EQ(reader.ReadImageHeader(2), Status::ReadFailed);
}

TEST_F(LibTiffAdapter, ChoosesTheRgbaInterfaceByTheSettingAndTheImage) {
  // Under setting 1 a single 8-bit channel goes through the interface at 32 pixels wide but not at
  // 33. Three 8-bit channels do at 33 as well, but not 1-bit or 16-bit ones. Setting 2 takes the
  // 16-bit image too, and setting 0 refuses even three 8-bit channels.
  const struct {
    Samples image;
    int32_t setting;
    bool rgba;
  } cases[] = {{Samples::Random(32, 1, 1, 8), 1, true},  {Samples::Random(33, 1, 1, 8), 1, false},
               {Samples::Random(33, 1, 3, 8), 1, true},  {Samples::Random(32, 1, 3, 16), 1, false},
               {Samples::Random(32, 1, 3, 1), 1, false}, {Samples::Random(32, 1, 3, 16), 2, true},
               {Samples::Random(32, 1, 3, 8), 0, false}};
  for (const auto& [image, setting, rgba] : cases) {
    test::WriteWithLibTiff(path_, image);
    QLibTiffHandler tiff(path_, {.rgbaSetting = setting});
    tiff.ReadImageHeader();
    EXPECT_EQ(tiff.UseRgbaInterface(), rgba) << image << ", setting " << setting;
  }
  // Patches the file of the last case, which has three 8-bit channels. A photometric that the
  // plane interface cannot read is accepted where the setting allows the RGBA interface.
  PatchEntry(Tag::PhotometricInterpretation, Part::Value, PHOTOMETRIC_CIELAB);
  EXPECT_EQ(HeaderStatus({.rgbaSetting = 1}), Status::Ok);
  EXPECT_EQ(HeaderStatus({.rgbaSetting = 0}), Status::UnsupportedPhotometric);
}

TEST_F(LibTiffAdapter, RefusesDamagedAndUnsupportedFiles) {
  // Has to come first, while nothing lies at the path yet.
  EXPECT_EQ(HeaderStatus(), Status::CannotOpen);
  test::WriteFile(path_, ByteTable(16, 'x'));
  EXPECT_EQ(HeaderStatus(), Status::ReadFailed);
  test::WriteWithLibTiff(path_, Samples::Random(4, 4, 9, 8));
  EXPECT_EQ(HeaderStatus(), Status::TooManySamples);
  test::WriteWithLibTiff(path_, grey_);
  PatchEntry(Tag::BitsPerSample, Part::Value, 4);
  EXPECT_EQ(HeaderStatus(), Status::UnsupportedBitDepth);

  test::WriteWithLibTiff(path_, grey_);
  LinkFirstDirectoryToItself();
  // libtiff stops counting where a directory links back, but would follow the link for ever to append.
  EXPECT_EQ(HeaderStatus(), Status::Ok);
  EXPECT_EQ(QLibTiffHandler(path_).InquireImageFile(Inquiry::DirectoryCount), 1);
  EXPECT_EQ(QLibTiffHandler(path_, {.mode = OpenMode::Append}).status(), Status::WriteFailed);

  // One pixel more than the 21 that were packed leaves the decoded strip short. A width of 2 to
  // the power of 30 fails with the more general status.
  const std::pair<uint32_t, Status> widths[] = {{22, Status::StripReadFailed}, {1 << 30, Status::ReadFailed}};
  for (const auto& [width, status] : widths) {
    QLibTiffHandler writer(path_, {.mode = OpenMode::Write});
    ASSERT_TRUE(WriteImage(writer, grey_, {.compression = Compression::PackBits}));
    PatchEntry(Tag::ImageWidth, Part::Value, width);
    // A 16-bit entry could not hold the larger width.
    PatchEntry(Tag::ImageWidth, Part::Type, static_cast<uint32_t>(FieldType::Long));
    QLibTiffHandler reader(path_);
    // Both widths pass the header, so the refusal falls to the read, even though the plane asked
    // for is still 21 wide.
    ASSERT_EQ(reader.ReadImageHeader(), Status::Ok);
    EXPECT_FALSE(ReadPlanes(reader, grey_));
    EXPECT_EQ(reader.status(), status);
  }
}

TEST_F(LibTiffAdapter, AFailedWriteLeavesTheEarlierFile) {
  test::WriteWithLibTiff(path_, grey_);
  const ByteTable earlier = test::ReadFile(path_);
  // The value is none of the enumeration's byte orders, and the constructor alone must report it.
  EXPECT_EQ(QLibTiffHandler(path_, {.mode = OpenMode::Write, .byteOrder = ByteOrder{1024}}).status(),
            Status::WriteFailed);
  for (const OpenMode mode : {OpenMode::Write, OpenMode::Append}) {
    QLibTiffHandler tiff(path_, {.mode = mode});
    tiff.WriteImageHeader({.width = 2, .height = 2});
    // A plane 3 wide is refused for an image 2 wide, while a plane narrower than its image may be
    // written.
    EXPECT_FALSE(tiff.WriteMonochrome(earlier.data(), DataKind::Bands, {3, 2, 3}));
    EXPECT_EQ(tiff.status(), Status::SizeMismatch);
  }
  // The image has 399 bytes of samples, which lies between the two limits.
  for (const int64_t room : {100, 500}) {  // It runs out in the pixels, and in the directory.
    // Declared before the handler and so destroyed after it: the disk is still full while the
    // handler cleans up.
    const test::FullDisk full(room);
    QLibTiffHandler tiff(path_, {.mode = OpenMode::Write});
    EXPECT_FALSE(WriteImage(tiff, grey_));
  }
  EXPECT_EQ(test::ReadFile(path_), earlier);
  // Besides the earlier file nothing may remain in the folder, such as a partly written one.
  EXPECT_EQ(test::CountFiles(folder_.path()), 1);
}

TEST_F(LibTiffAdapter, AnErrorReachesOnlyTheAdapterThatMetIt) {
  test::WriteWithLibTiff(path_, grey_);
  test::WriteFile(folder_ / "text", ByteTable(16, 'x'));
  // Opened before the thread starts, so that the other handler's error arises while this one is in
  // use. libtiff's classic error handler is shared by the whole process, so a message has to be
  // matched to its adapter.
  QLibTiffHandler good(path_);
  std::jthread other([&] { EXPECT_EQ(QLibTiffHandler(folder_ / "text").status(), Status::ReadFailed); });
  EXPECT_EQ(good.ReadImageHeader(), Status::Ok);
  // The header may be read while the other handler fails. After the join that failure is certain
  // to have happened, and the pixels must still be readable.
  other.join();
  EXPECT_TRUE(ReadPlanes(good, grey_));
}

}  // namespace
}  // namespace qvl::cal::imagefile
