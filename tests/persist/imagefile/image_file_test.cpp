/*
 * Checks CQVLImageFile from both sides: what it writes is read back by libtiff or by a second
 * CQVLImageFile, and what libtiff writes is read by it. Tests that need a damaged or unusual file
 * first write a valid one and then patch single directory entries in place. The file at path_ is
 * the only link between these steps, so a writer has to be closed or destroyed before the next
 * reader opens it. Failures are read from status(), which the constructor may already have set,
 * and the write tests also compare the bytes left on disk.
 */
#include <unistd.h>

#include "tiff_testing.h"

namespace qvl::cal::imagefile {
namespace {

using testing::ElementsAre;

// Both helpers open their own CQVLImageFile on path_ and let it go before they return, so a test
// can patch or reread the file between two calls.
class FamilyImageFile : public TiffTest {
 protected:
  // In planes, or in one band, the family's own order of samples is that of the file.
  bool Write(const Samples& image, LayoutKind kind = LayoutKind::Planes, bool append = false) const {
    // Errors of the constructor need no check here: a file that could not be opened makes the
    // chain of calls below return false.
    CQVLImageFile file(path_, {.width = image.width,
                               .length = image.height,
                               .bands = image.channels,
                               .bitDepth = image.bits,
                               .kind = kind,
                               .append = append});
    // Rows of a plane start on whole bytes: 13 samples of 1 bit are 13 bits, so each row is given
    // 2 bytes.
    const ByteTable pixels = kind == LayoutKind::Chunky
                                 ? image.Interleaved()
                                 : image.Planes(BytesForBits(image.width * image.bits));
    // The order matters. The private header must come before the directory, since it is refused
    // afterwards, and Close comes last. The first failure skips the remaining calls, Close
    // included, and the destructor then ends an unfinished write.
    return file.WriteImageFilePrivateHeader(CalibratedBlock(), kFamilyFileFormat) &&
           file.WriteImageDirectory() && file.WriteImageBytes(pixels, BitOrder::Reversed) && file.Close();
  }

  // The result of ReadImageDirectory is dropped on purpose, because status() tells more. It also
  // covers a constructor that failed, as with a path that does not exist.
  Status ReadStatus(const ReaderOptions& options = {}) const {
    CQVLImageFile file(path_, options);
    file.ReadImageDirectory();
    return file.status();
  }

  // Odd sizes bring out padding and alignment errors: 13 is no multiple of 8, and the 13 x 5 = 65
  // bytes of the grey image end at an odd distance from their start.
  const Samples grey_ = Samples::Random(13, 5, 1, 8);
  const Samples color_ = Samples::Random(13, 5, 3, 8);
};

TEST_F(FamilyImageFile, LibTiffReadsWhatItWrites) {
  for (const uint16_t bands : {1, 3}) {
    for (const uint16_t bits : {1, 8, 16, 32, 64}) {
      const Samples image = Samples::Random(13, 5, bands, bits);
      ASSERT_TRUE(Write(image));
      EXPECT_EQ(test::ReadWithLibTiff(path_), image);
    }
  }
  ASSERT_TRUE(Write(color_, LayoutKind::Chunky));
  EXPECT_EQ(test::ReadWithLibTiff(path_), color_);

  // The adapter opens the file written last, the interleaved colour image, so the private block is
  // also checked with a layout other than planes.
  QLibTiffHandler adapter(path_);
  ASSERT_EQ(adapter.ReadImageHeader(), Status::Ok);
  BlockReadError error;
  EXPECT_EQ(adapter.ReadPrivateHeader(error)->table2, CalibratedBlock().table2);
}

// A row of 1-bit samples side by side is a whole number of bytes for each band, and each strip starts where
// the one before it ends. libtiff reads only the bytes that the samples take, and the padding is not seen.
TEST_F(FamilyImageFile, PadsEachBandOfAOneBitRowOfInterleavedSamplesToWholeBytes) {
  const Samples image = Samples::Random(13, 5, 3, 1);
  CQVLImageFile file(path_,
                     {.width = 13, .length = 5, .bands = 3, .bitDepth = 1, .kind = LayoutKind::Chunky});
  ASSERT_TRUE(file.WriteImageDirectory());
  // Each of the three bands rounds its 13 bits up to 2 bytes, which gives 6 bytes a row. Rounding
  // the 39 bits together would give 5.
  constexpr int64_t kStripBytes = 2 * 3;
  EXPECT_THAT(file.stripByteCounts(), testing::Each(kStripBytes));
  ByteTable rows(5 * kStripBytes);
  // The samples themselves are packed without gaps, lowest bit first. Sample 38, the last of a
  // row, goes to bit 6 of byte 4, and byte 5 stays zero as padding.
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t i = 0; i < 13 * 3; ++i)
      rows[y * kStripBytes + i / 8] |= image.At(i / 3, y, i % 3) << i % 8;
  }
  ASSERT_TRUE(file.WriteImageBytes(rows, BitOrder::Reversed) && file.Close());
  EXPECT_EQ(test::ReadWithLibTiff(path_), image);
}

// Only the 32-bit offsets limit what is written: no bands, more than a reader takes, or no pixels.
TEST_F(FamilyImageFile, WritesImagesOfAnyShapeThatItsOffsetsReach) {
  // Nine bands can be written although a reader that is not lenient refuses them with
  // TooManySamples.
  for (const WriterOptions& options : {WriterOptions{.width = 0, .length = 5}, WriterOptions{.width = 5},
                                       WriterOptions{.width = 5, .length = 5, .bands = 0},
                                       WriterOptions{.width = 5, .length = 5, .bands = 9}}) {
    CQVLImageFile file(path_, options);
    EXPECT_TRUE(file.WriteImageDirectory() && file.Close()) << options.width << " x " << options.length;
  }
  // At one byte a pixel this is 65536 x 65537 = 4295032832 bytes, more than the 4294967295 that a
  // 32-bit offset can reach. The size is refused with the directory, before any pixels are passed.
  CQVLImageFile tooLarge(path_, {.width = 1 << 16, .length = (1 << 16) + 1});
  EXPECT_FALSE(tooLarge.WriteImageDirectory());
  EXPECT_EQ(tooLarge.status(), Status::WriteFailed);
}

TEST_F(FamilyImageFile, LaysOutTheDirectoryThenItsValuesThenRoomForEveryStrip) {
  // This writer is a temporary, destroyed at the end of the statement without a call of Close. The
  // file must still be there for the reader on the next line.
  CQVLImageFile(path_, {.width = 640, .length = 480}).WriteImageDirectory();
  CQVLImageFile file(path_);
  ASSERT_TRUE(file.ReadImageDirectory());
  EXPECT_EQ(file.GetImageFileField(ImageFileField::StoredEntryCount), FieldValue(13));
  // The 8-byte header, a 2-byte entry count, 13 entries of 12 bytes and the 4-byte link to the
  // next directory make 8 + 2 + 156 + 4 = 170, where the first value too long for its entry
  // begins.
  EXPECT_EQ(file.entries().at(Tag::StripOffsets).fileOffset, 170);
  EXPECT_EQ(file.stripByteCounts(), std::vector<uint32_t>(480, 640));
  // Every row is a strip, so there are 480 offsets and 480 byte counts of 4 bytes each, followed
  // by two values of 8 bytes. The first strip therefore starts at 170 + 3840 + 16 = 4026.
  EXPECT_EQ(file.stripOffsets().front(), 170 + 2 * 480 * 4 + 2 * 8);
  EXPECT_EQ(std::filesystem::file_size(path_), file.stripOffsets().front() + 640 * 480);

  // The room reaches the end of the last strip also where a row of bits ends inside a byte, which the image's
  // w x h x bits / 8 bytes would fall short of.
  CQVLImageFile(path_, {.width = 13, .length = 5, .bitDepth = 1}).WriteImageDirectory();
  // Five strips of 2 bytes need 10 bytes, while 13 x 5 x 1 / 8 gives only 8. Pixels that were
  // never written read as zero.
  EXPECT_EQ(test::ReadWithLibTiff(path_), (Samples{13, 5, 1, 1, std::vector<uint64_t>(13 * 5)}));
}

TEST_F(FamilyImageFile, AppendsDirectoriesAndKeepsTheEarlierOnes) {
  // The images differ in size, bands and depth, so a directory read with the strips or tags of its
  // neighbour would show. The first append finds no file and starts one.
  const Samples images[] = {grey_, color_, Samples::Random(4, 4, 1, 16)};
  for (const Samples& image : images)
    ASSERT_TRUE(Write(image, LayoutKind::Planes, true));
  // A directory follows the image before it at once, here at an odd offset, and libtiff reads it there.
  CQVLImageFile first(path_);
  ASSERT_TRUE(first.ReadImageDirectory());
  EXPECT_EQ((first.stripOffsets().back() + first.stripByteCounts().back()) % 2, 1);
  for (uint16_t index = 0; index < 3; ++index) {
    EXPECT_EQ(test::ReadWithLibTiff(path_, index), images[index]);
    CQVLImageFile file(path_, ReaderOptions{.directoryIndex = index});
    ASSERT_TRUE(file.ReadImageDirectory());
    // The count covers the whole chain, whichever directory was opened.
    EXPECT_EQ(file.InquireImageFileValue(Inquiry::DirectoryCount), 3);
    EXPECT_EQ(file.InquireImageFileValue(Inquiry::Bands), images[index].channels);
  }
  EXPECT_EQ(ReadStatus({.directoryIndex = 3}), Status::NoSuchDirectory);

  // An image that could not be written in full is not linked: the file keeps the images it had.
  {
    // The limit is 500 bytes above the present size, and the 64 x 64 pixels alone take 4096, so
    // the write has to fail part of the way. The limit ends with this block, before the file is
    // read again.
    const test::FullDisk full(std::ssize(test::ReadFile(path_)) + 500);
    EXPECT_FALSE(Write(Samples::Random(64, 64, 1, 8), LayoutKind::Planes, true));
  }
  EXPECT_EQ(ReadStatus({.directoryIndex = 3}), Status::NoSuchDirectory);
  EXPECT_EQ(test::ReadWithLibTiff(path_, 2), images[2]);
}

TEST_F(FamilyImageFile, AFailedWriteLeavesTheEarlierFile) {
  // In libtiff the mode letter b asks for big-endian byte order, which an append refuses as soon
  // as the file is opened.
  test::WriteWithLibTiff(path_, grey_, {.mode = "wb"});
  const ByteTable earlier = test::ReadFile(path_);
  EXPECT_EQ(CQVLImageFile(path_, {.width = 1, .length = 1, .append = true}).status(), Status::BigEndian);
  EXPECT_EQ(CQVLImageFile(path_, {.width = 1, .length = 1, .bitDepth = 12}).status(),
            Status::UnsupportedBitDepth);
  {
    const test::FullDisk full(500);
    EXPECT_FALSE(Write(color_));
  }
  {
    // Once the directory is written, a private block could no longer reach the file.
    CQVLImageFile late(path_, {.width = grey_.width, .length = grey_.height});
    ASSERT_TRUE(late.WriteImageDirectory());
    EXPECT_FALSE(late.WriteImageFilePrivateHeader(CalibratedBlock(), kFamilyFileFormat));
    EXPECT_EQ(late.status(), Status::WriteFailed);
    EXPECT_FALSE(late.Close());
  }
  // Every failed writer above has been destroyed by now, so this also covers what their
  // destructors do. The count of one file shows that they leave no partial file beside the earlier
  // one.
  EXPECT_EQ(test::ReadFile(path_), earlier);
  EXPECT_EQ(test::CountFiles(folder_.path()), 1);

  // Bytes of another kind of file can look like a chain of directories, whose last link an append would
  // overwrite.
  const ByteTable other = {'X', 'X', 'X', 'X', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'y', 'y'};
  // Read as a TIFF, bytes 4 to 7 would place a directory at offset 8. It would have no entries,
  // and its link at offset 10 would be zero, the end of a chain. Only the first four bytes tell
  // that this is something else.
  test::WriteFile(path_, other);
  EXPECT_EQ(CQVLImageFile(path_, {.width = 1, .length = 1, .append = true}).status(), Status::NotTiff);
  EXPECT_FALSE(Write(grey_, LayoutKind::Planes, true));
  EXPECT_EQ(test::ReadFile(path_), other);
}

// A file that may be written but not read cannot be appended to; made anew, it would lose its images.
TEST_F(FamilyImageFile, AnAppendToAFileThatCannotBeReadLeavesIt) {
  if (geteuid() == 0)
    GTEST_SKIP() << "Every file can be read by the superuser.";
  ASSERT_TRUE(Write(grey_));
  const ByteTable earlier = test::ReadFile(path_);
  // This replaces all permissions, so the owner loses the right to read. The append below is
  // checked with EXPECT, not ASSERT, so that a failure still reaches the call that restores them.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_write);
  EXPECT_FALSE(Write(color_, LayoutKind::Planes, true));
  std::filesystem::permissions(path_,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(test::ReadFile(path_), earlier);
}

TEST_F(FamilyImageFile, ReadsWhatLibTiffWrites) {
  const Samples image = Samples::Random(13, 5, 3, 16);
  test::WriteWithLibTiff(path_, image, {.moreTags = [](TIFF* tiff) {
                           TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
                           TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
                           TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 118.0);
                           TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 59.0);
                           TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
                         }});
  CQVLImageFile file(path_);
  ASSERT_TRUE(file.ReadImageDirectory());
  QLibTiffHandler adapter(path_);
  ASSERT_EQ(adapter.ReadImageHeader(), Status::Ok);
  // The resolutions are turned from centimetres to inches and cut to whole numbers: 118 x 2.54 =
  // 299.72 gives 299, and 59 x 2.54 = 149.86 gives 149.
  const std::pair<int64_t, double> answers[] = {{1005, 3},
                                                {1007, 16},
                                                {1008, 16 + Q_SIGNED},
                                                {1014, Q_SIGNED},
                                                {1062, 299},
                                                {1063, 149},
                                                {1064, 512},
                                                {1536, 13},
                                                {1537, 5},
                                                {5045, 0},
                                                {6000, 0},
                                                {6001, 2},
                                                {6003, 1},
                                                {7701, 0xB00 + 0x20000 + 0x10000},
                                                {7702, 1},
                                                {0x40600, -1},
                                                {1013, 4},
                                                {1400, 0}};
  for (const auto& [code, answer] : answers) {
    EXPECT_EQ(file.InquireImageFileValue(Inquiry{code}), answer) << code;
    EXPECT_EQ(adapter.InquireImageFile(Inquiry{code}), answer) << code;
  }

  // A row takes 13 pixels x 3 bands x 2 bytes = 78 bytes. The five rows are split into strips of
  // three and two rows, 234 and 156 bytes.
  ASSERT_THAT(file.stripByteCounts(), ElementsAre(3 * 13 * 6, 2 * 13 * 6));
  ByteTable pixels(5 * 13 * 6);
  // One read of 390 bytes crosses from the first strip into the second, which works because the
  // strips follow each other in the file.
  EXPECT_TRUE(file.SeekImageFile(file.stripOffsets().front()) && file.ReadImageBytes(pixels));
  EXPECT_EQ(pixels, image.Interleaved());
  EXPECT_FALSE(file.GetImageFileField(ImageFileField{13}));
  EXPECT_EQ(file.status(), Status::UnknownField);
}

// Without SamplesPerPixel, BitsPerSample gives the bit depth and keeps no entry.
TEST_F(FamilyImageFile, ListsBitsPerSampleOnlyBesideSamplesPerPixel) {
  for (const bool withSamples : {true, false}) {
    SCOPED_TRACE(withSamples);
    ASSERT_TRUE(Write(grey_));
    // Changing the tag number by one hides the entry from the reader while the directory keeps its
    // size and its ascending order of tags. Other tests below hide the strip tags in the same way.
    if (!withSamples)
      PatchEntry(Tag::SamplesPerPixel, Part::Tag, 276);
    CQVLImageFile file(path_);
    ASSERT_TRUE(file.ReadImageDirectory());
    const std::optional<FieldValue> tags = file.GetImageFileField(ImageFileField::Tags);
    ASSERT_TRUE(tags);
    // The flag is compared as a number: one entry when SamplesPerPixel is present, none when it is
    // not.
    EXPECT_EQ(std::ranges::count(std::get<std::vector<Tag>>(*tags), Tag::BitsPerSample), withSamples);
    EXPECT_EQ(file.entries().contains(Tag::BitsPerSample), withSamples);
    EXPECT_EQ(file.InquireImageFileValue(Inquiry::BitDepth), 8);
    EXPECT_THAT(file.stripByteCounts(), testing::Each(13));
  }
}

TEST_F(FamilyImageFile, ASkippedValueStaysInTheFileUntilItIsAskedFor) {
  ASSERT_TRUE(Write(grey_));
  CQVLImageFile file(path_);
  // Both ends belong to the range, so naming one tag twice skips just that tag. It has to be set
  // before the directory is read, which is when values are loaded.
  ASSERT_TRUE(file.AddSkippedTagRange(Tag::Software, Tag::Software) && file.ReadImageDirectory());
  EXPECT_TRUE(file.entries().at(Tag::Software).value.empty());
  BlockReadError error;
  EXPECT_EQ(file.ReadImageFilePrivateHeader(error)->table2, CalibratedBlock().table2);
}

TEST_F(FamilyImageFile, RefusesUnsupportedValuesUnlessItIsLenient) {
  const struct {
    Tag tag;
    uint32_t value;
    Status status;
  } cases[] = {{Tag::Compression, 5, Status::UndecodableCompression},
               {Tag::PhotometricInterpretation, 1, Status::UnsupportedPhotometric},
               {Tag::SamplesPerPixel, 9, Status::TooManySamples},
               {Tag::PlanarConfiguration, 3, Status::UnsupportedPlanarConfiguration},
               {Tag::BitsPerSample, 0, Status::UnsupportedBitDepth}};
  for (const auto& [tag, value, status] : cases) {
    // The file is written anew for each case, so that a patch does not carry over and hide the
    // status of the next one.
    ASSERT_TRUE(Write(color_));
    PatchEntry(tag, Part::Value, value);
    EXPECT_EQ(ReadStatus(), status);
    CQVLImageFile lenient(path_, ReaderOptions{.lenient = true});
    EXPECT_TRUE(lenient.ReadImageDirectory());
    EXPECT_THAT(lenient.toleratedTags(), testing::Contains(tag));
  }

  CQVLImageFile mixed(path_, {.width = 1, .length = 1, .bands = 3});
  // These are three little-endian shorts, 8, 8 and 16. The entry must be added before the
  // directory is written.
  mixed.AddDirectoryEntry(Tag::BitsPerSample, FieldType::Short, 3, ByteTable{8, 0, 8, 0, 16, 0});
  ASSERT_TRUE(mixed.WriteImageDirectory() && mixed.Close());
  EXPECT_EQ(ReadStatus(), Status::MixedBitDepths);
}

// Nothing divides by the rows of a strip, and no samples ask for no colours and no depths.
TEST_F(FamilyImageFile, TakesNoRowsPerStripAndNoSamplesAsTheyStand) {
  for (const Tag tag : {Tag::RowsPerStrip, Tag::SamplesPerPixel}) {
    ASSERT_TRUE(Write(color_));
    PatchEntry(tag, Part::Value, 0);
    CQVLImageFile file(path_);
    EXPECT_TRUE(file.ReadImageDirectory()) << static_cast<int>(file.status());
    // An empty list means that zero is accepted as a regular value, not let through as a lenient
    // reader would do.
    EXPECT_THAT(file.toleratedTags(), testing::IsEmpty());
    BlockReadError error;
    const std::optional<TiffPrivateHeader> block = file.ReadImageFilePrivateHeader(error);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->table2, CalibratedBlock().table2);
    EXPECT_EQ(file.InquireImageFileValue(Inquiry::Bands), tag == Tag::SamplesPerPixel ? 0 : 3);
  }
}

// A strip that holds the whole image has a 32-bit size, which keeps the low bits of a larger one's.
TEST_F(FamilyImageFile, GivesAnImageWithoutStripByteCountsOneStripOfAllItsBytes) {
  const struct {
    uint32_t width, length;
    // The second case has 65537 x 65536 x 6 = 6 x 2^32 + 393216 bytes, of which 32 bits keep
    // 393216.
    uint32_t bytes;
  } cases[] = {{13, 5, 13 * 5 * 3 * 2}, {65537, 65536, 3 * 2 * 65536}};
  for (const auto& [width, length, bytes] : cases) {
    ASSERT_TRUE(Write(Samples::Random(13, 5, 3, 16)));
    PatchEntry(Tag::StripByteCounts, Part::Tag, 280);
    PatchEntry(Tag::ImageWidth, Part::Value, width);
    PatchEntry(Tag::ImageLength, Part::Value, length);
    CQVLImageFile file(path_);
    ASSERT_TRUE(file.ReadImageDirectory());
    EXPECT_THAT(file.stripByteCounts(), ElementsAre(bytes)) << width;
  }
}

TEST_F(FamilyImageFile, RefusesDamagedFiles) {
  EXPECT_EQ(ReadStatus(), Status::CannotOpen);
  test::WriteFile(path_, ByteTable(16, 'x'));
  EXPECT_EQ(ReadStatus(), Status::NotTiff);

  ASSERT_TRUE(Write(grey_));
  PatchEntry(Tag::StripByteCounts, Part::Tag, 280);
  CQVLImageFile withoutCounts(path_);
  EXPECT_TRUE(withoutCounts.ReadImageDirectory());
  EXPECT_THAT(withoutCounts.stripByteCounts(), ElementsAre(13 * 5));
  // This patch adds to the one before, so the file now lacks both strip tags. Missing byte counts
  // can be worked out from the image size, but missing offsets cannot.
  PatchEntry(Tag::StripOffsets, Part::Tag, 272);
  EXPECT_EQ(ReadStatus(), Status::NoStripOffsets);

  ASSERT_TRUE(Write(grey_));
  // A count this large asks for about 16 GiB of offsets, far beyond the end of the file, and must
  // end in a status and not in a crash.
  PatchEntry(Tag::StripOffsets, Part::Count, UINT32_MAX);
  EXPECT_EQ(ReadStatus(), Status::ReadFailed);

  ASSERT_TRUE(Write(grey_));
  // The chain now has no end. Even a read of the first directory follows it and has to notice the
  // loop, and an append fails too, as there is no last link to attach to.
  LinkFirstDirectoryToItself();
  EXPECT_EQ(ReadStatus(), Status::ReadFailed);
  EXPECT_FALSE(Write(grey_, LayoutKind::Planes, true));
}

}  // namespace
}  // namespace qvl::cal::imagefile
