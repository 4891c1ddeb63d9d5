#include <qvl/qvlio.h>

#include <algorithm>
#include <numeric>

#include "platform/core/objects.h"
#include "support/api_test.h"
#include "support/temporary_directory.h"
#include "support/tiff_peer/tiff_peer.h"

namespace qvl::test {
namespace {

class ImageFiles : public ApiTest {
 protected:
  void ExpectImport(const Samples& expected, int64_t sign = Q_UNSIGNED) const {
    SCOPED_TRACE(expected);
    const OwnedId image(QbufImport(path_.c_str(), Q_QVL + Q_WITH_CALIBRATION));
    QbufShape shape = {};
    QbufDescribe(image, &shape);
    ASSERT_THAT(shape,
                testing::FieldsAre(expected.width, expected.height, expected.channels, expected.bits + sign));
    Bytes samples(expected.Interleaved().size());
    QbufRead(image, samples.data());
    EXPECT_EQ(samples, expected.Interleaved());
  }

  static TiffStorage WithTag(uint32_t tag, uint16_t value) {
    return {.moreTags = [=](TIFF* tiff) { TIFFSetField(tiff, tag, value); }};
  }

  // At the second width, 8-bit and binary grey go through libtiff's RGBA interface.
  static constexpr uint32_t kWidths[] = {21, 32};

  TemporaryDirectory folder_;
  const std::filesystem::path path_ = folder_ / "größe.tif";
};

TEST_F(ImageFiles, EverySampleTypeIsWrittenAsLibTiffReadsItAndComesBack) {
  const std::pair<uint16_t, int64_t> types[] = {{1, Q_UNSIGNED},  {8, Q_UNSIGNED}, {16, Q_UNSIGNED},
                                                {32, Q_UNSIGNED}, {8, Q_SIGNED},   {16, Q_SIGNED},
                                                {32, Q_SIGNED},   {32, Q_FLOAT},   {64, Q_FLOAT}};
  for (const auto& [bits, sign] : types) {
    for (const uint16_t bands : {1, 3}) {
      for (const uint32_t width : kWidths) {
        const Samples samples = Samples::Random(width, 3, bands, bits);
        const OwnedId parent(QbufCreate(Q_IMAGE, 40, 5, bands, bits + sign));
        const OwnedId region(QbufRegion(parent, 3, 1, width, 3));
        QbufWrite(region, samples.Interleaved().data());
        QbufExport(path_.c_str(), region, width == kWidths[0] ? Q_DEFAULT : Q_QVL + Q_WITH_CALIBRATION);
        EXPECT_EQ(ReadWithLibTiff(path_), samples);
        ExpectImport(samples, sign);
      }
    }
  }
}

TEST_F(ImageFiles, ForeignFilesArriveUprightWithZeroForBlack) {
  for (const uint32_t width : kWidths) {
    for (const uint16_t bits : {1, 8, 16}) {
      const Samples stored = Samples::Random(width, 3, 1, bits);
      Samples expected = stored;
      std::ranges::reverse(expected.values);
      WriteWithLibTiff(path_, stored, WithTag(TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT));
      ExpectImport(expected);

      std::ranges::transform(stored.values, expected.values.begin(),
                             [&](uint64_t value) { return (1 << bits) - 1 - value; });
      WriteWithLibTiff(path_, stored, WithTag(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE));
      ExpectImport(expected);
    }
  }
}

TEST_F(ImageFiles, AlphaIsDroppedAndAPaletteBecomesColour) {
  for (const uint16_t bits : {8, 16}) {
    const Samples rgba = Samples::Random(21, 19, 4, bits);
    WriteWithLibTiff(path_, rgba, {.mode = "wb", .compression = COMPRESSION_LZW, .tileSize = 16});
    ExpectImport(rgba.FirstChannels(3));
    WriteWithLibTiff(path_, rgba, {.moreTags = [](TIFF* tiff) {
                       const uint16_t meaning = EXTRASAMPLE_UNASSALPHA;
                       TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &meaning);
                     }});
    ExpectImport(rgba.FirstChannels(3));
  }

  std::vector<uint16_t> colormap(3 * 256);
  std::iota(colormap.begin(), colormap.end(), 0);
  std::ranges::transform(colormap, colormap.begin(), [](uint16_t entry) { return entry / 3 * 257; });
  WriteWithLibTiff(path_, {2, 1, 1, 8, {0, 30}}, {.moreTags = [&](TIFF* tiff) {
                     TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
                     TIFFSetField(tiff, TIFFTAG_COLORMAP, &colormap[0], &colormap[256], &colormap[512]);
                   }});
  ExpectImport({2, 1, 3, 8, {0, 85, 170, 10, 95, 180}});
}

TEST_F(ImageFiles, TilesOfAnySizeAreReadAndStripsTooShortForTheirRowsRefused) {
  for (const uint16_t bands : {1, 3}) {
    for (const uint32_t width : kWidths) {
      const Samples samples = Samples::Random(width, 19, bands, 8);
      for (const uint32_t tileSize : {16, 32, 48}) {
        WriteWithLibTiff(path_, samples, {.tileSize = tileSize});
        ExpectImport(samples);
      }

      const OwnedId image(QbufCreate(Q_IMAGE, width, 19, bands, 8));
      QbufWrite(image, samples.Interleaved().data());
      QbufExport(path_.c_str(), image, Q_DEFAULT);
      // As a tag editor makes the samples 16-bit, with the new directory after the old one.
      TIFF* const tiff = TIFFOpen(path_.c_str(), "r+");
      ASSERT_TRUE(tiff && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) && TIFFRewriteDirectory(tiff));
      TIFFClose(tiff);
      EXPECT_EQ(QbufImport(path_.c_str(), Q_DEFAULT), Q_NULL);
      EXPECT_TRUE(Refused("The file is damaged", Q_ERROR_INVALID_STREAM));
    }
  }
}

TEST_F(ImageFiles, TheLibrarysOwnFormatKeepsTheKindOfBuffer) {
  QbufExport(path_.c_str(), OwnedId(QbufCreate(Q_ARRAY, 4, 4, 1, 64 + Q_FLOAT)), Q_QVL);
  EXPECT_EQ(core::GetObjectType(OwnedId(QbufImport(path_.c_str(), Q_QVL))), core::ObjectType::Array);
  EXPECT_EQ(core::GetObjectType(OwnedId(QbufImport(path_.c_str(), Q_DEFAULT))), core::ObjectType::Image);
}

TEST_F(ImageFiles, FailuresAreReportedAndLeaveTheEarlierFile) {
  const OwnedId image = NewImage();
  const int64_t objects = core::LiveObjectCount();
  EXPECT_EQ(QbufImport(path_.c_str(), Q_DEFAULT), Q_NULL);
  EXPECT_TRUE(Refused("The file cannot be opened.", Q_ERROR_INVALID_STREAM));
  EXPECT_EQ(QbufImport(nullptr, Q_DEFAULT), Q_NULL);
  EXPECT_TRUE(Refused("Invalid filename pointer."));
  QbufExport(path_.c_str(), image, Q_WITH_CALIBRATION);
  EXPECT_TRUE(Refused("Invalid control flag."));
  QbufExport(path_.c_str(), Q_HOST_SYSTEM, Q_DEFAULT);
  EXPECT_TRUE(Refused("does not name a buffer."));

  WriteWithLibTiff(path_, Samples::Random(32, 8, 1, 8), {.compression = COMPRESSION_ADOBE_DEFLATE});
  EXPECT_EQ(QbufImport(path_.c_str(), Q_DEFAULT), Q_NULL);
  EXPECT_TRUE(Refused("Deflate with code 8) is not supported.", Q_ERROR_INVALID_STREAM));

  WriteWithLibTiff(path_, Samples::Random(32, 8, 1, 8), {.compression = COMPRESSION_LZW});
  Bytes damaged = ReadFile(path_);
  std::fill_n(&damaged[8], 20, 0xFF);
  WriteFile(path_, damaged);
  EXPECT_EQ(QbufImport(path_.c_str(), Q_DEFAULT), Q_NULL);
  EXPECT_TRUE(Refused("The file is damaged", Q_ERROR_INVALID_STREAM));
  {
    const FullDisk full(1000);
    QbufExport(path_.c_str(), image, Q_DEFAULT);
  }
  EXPECT_TRUE(Refused("Unable to export", Q_ERROR_INVALID_STREAM));
  EXPECT_EQ(ReadFile(path_), damaged);
  EXPECT_EQ(CountFiles(folder_.path()), 1);
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

}  // namespace
}  // namespace qvl::test
