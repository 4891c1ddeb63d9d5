#include "persist/imagefile/fax_codec.h"

#include "tiff_testing.h"

namespace qvl::cal::imagefile {
namespace {

using testing::ElementsAre;
using Fax = TiffTest;

constexpr std::pair<LayoutKind, uint16_t> kCodings[] = {{LayoutKind::Group3, COMPRESSION_CCITTFAX3},
                                                        {LayoutKind::ModifiedHuffman, COMPRESSION_CCITTRLE}};

// Every code word of both colours occurs: row y starts with 65 y white pixels and as many black ones, or
// with y of each. The first rows are noise, which makes the image need more than one strip.
Samples EveryRunLength() {
  constexpr uint32_t kWidth = 5400, kLongRows = 42, kShortRows = 64, kNoisyRows = 8;
  Samples image = Samples::Random(kWidth, kNoisyRows + kLongRows + kShortRows, 1, 1);
  for (uint32_t row = 0; row < kLongRows + kShortRows; ++row) {
    const uint32_t run = row < kLongRows ? 65 * row : row - kLongRows;
    const auto start = image.values.begin() + (kNoisyRows + row) * kWidth;
    std::fill_n(start, kWidth, 0);
    std::fill_n(start + run, run, 1);
  }
  return image;
}

TEST_F(Fax, LibTiffDecodesWhatWeEncode) {
  const Samples image = EveryRunLength();
  const ByteTable pixels = image.Interleaved();  // black is 1 here, not 255
  for (const auto& [kind, compression] : kCodings) {
    CQVLImageFile file(path_,
                       {.width = image.width, .length = image.height, .kind = kind, .faxImage = pixels});
    ASSERT_TRUE(file.WriteImageDirectory() && file.WriteImageBytes(file.encodedImage()) && file.Close());
    EXPECT_GT(file.stripByteCounts().size(), 1);
    EXPECT_GE(file.stripByteCounts().front(), 8192);
    EXPECT_EQ(test::ReadWithLibTiff(path_), image) << compression;
  }
}

// The coding takes one band of exactly width x length pixels. Another count of either would be written as an
// image whose header and strips disagree.
TEST_F(Fax, EncodesOnlyOneBandOfTheWholeImage) {
  const ByteTable pixels(8 * 4);
  const WriterOptions refused[] = {
      {.width = 8, .length = 5, .kind = LayoutKind::Group3, .faxImage = pixels},
      {.width = 8, .length = 4, .bands = 3, .kind = LayoutKind::ModifiedHuffman, .faxImage = pixels}};
  for (const WriterOptions& options : refused) {
    CQVLImageFile file(path_, options);
    EXPECT_EQ(file.status(), Status::SizeMismatch) << options.length << ", " << options.bands;
  }
  EXPECT_EQ(test::CountFiles(folder_.path()), 0);
}

TEST_F(Fax, WeDecodeWhatLibTiffEncodes) {
  const Samples image = EveryRunLength();
  ByteTable expected = image.Interleaved();
  std::ranges::replace(expected, 1, 255);
  for (const auto& [kind, compression] : kCodings) {
    test::WriteWithLibTiff(path_, image, {.compression = compression, .rowsPerStrip = 7});
    CQVLImageFile file(path_);
    ByteTable pixels(expected.size(), 7);
    ASSERT_TRUE(file.ReadImageDirectory() && file.FaxDecodeImage(pixels));
    EXPECT_TRUE(pixels == expected) << compression;
    EXPECT_EQ(file.InquireImageFileValue(Inquiry::FileFormat), kind == LayoutKind::Group3 ? 16 : 32);
  }
}

TEST_F(Fax, RowsAreFramedAsTheCodingSays) {
  const ByteTable twoBlackRows(4, 255);  // each is white 0, 00110101, and black 2, 11
  const FaxStrips huffman = FaxCodec(FaxCoding::ModifiedHuffman).Encode(twoBlackRows, 2);
  EXPECT_THAT(huffman.bytes, ElementsAre(0x35, 0xC0, 0x35, 0xC0));
  EXPECT_EQ(huffman.rowsPerStrip, 2);

  const FaxStrips group3 = FaxCodec(FaxCoding::Group3).Encode(twoBlackRows, 2, 1);
  EXPECT_THAT(group3.stripSizes, ElementsAre(5, 5));
  EXPECT_THAT(std::span(group3.bytes).first(5), ElementsAre(0x00, 0x13, 0x5C, 0x00, 0x40));
}

TEST_F(Fax, DecodingStaysInsideTheImageAndStopsAtDamage) {
  const FaxCodec codec(FaxCoding::ModifiedHuffman);
  const auto decode = [&](const ByteTable& data, ByteTable& image) {
    return codec.Decode(data, std::vector<uint32_t>{UINT32_MAX}, 2, image);
  };
  ByteTable image(4, 7);
  EXPECT_TRUE(decode(codec.Encode(ByteTable(3 * 3000, 255), 3000).bytes, image));  // too wide, and too long
  EXPECT_THAT(image, testing::Each(255));

  image.assign(4, 7);
  EXPECT_FALSE(decode({0x35, 0xC0}, image));
  EXPECT_THAT(image, ElementsAre(255, 255, 7, 7));
  EXPECT_FALSE(decode({0x00, 0x80, 0x35, 0xC0, 0x35, 0xC0}, image));
}

}  // namespace
}  // namespace qvl::cal::imagefile
