/*
 * Checks the private block as a plain table of bytes, with no file involved. KernelBlock encodes
 * one header that fills the fixed part and both tables, With overwrites a single word in a copy,
 * and decoding or inquiring then shows what a reader makes of the change. The first test pins the
 * layout word by word, and the cases that patch words at fixed offsets rely on it. The last test
 * builds no block, since it passes table sizes alone.
 */
#include "persist/imagefile/private_block.h"

#include <gmock/gmock.h>

#include <cstring>

namespace qvl::cal::imagefile {
namespace {

using testing::ElementsAre;

// Byte offsets into the block. Its 30 words start at 128, so the type at 152 is word 6 and the
// stream offset at 244 is word 29, the last one before the tables begin at 248.
constexpr size_t kVersion = 128, kType = 152, kAttribute = 156, kTable1Size = 236, kTable2Size = 240,
                 kStreamOffset = 244;
constexpr uint32_t kFirstVersion = 0x12345678, kSecondVersion = 0x23456789, kThirdVersion = 0x34567890;

// The five bytes of table1 need padding, while the eight of table2 need none. Parameter n holds
// the value n, so an answer tells which word it was read from.
ByteTable KernelBlock() {
  const TiffPrivateHeader header = {.passedValues = {21, 22, 23, 24},
                                    .dataType = DataType::Signed,
                                    .bitDepth = 16,
                                    .attribute = attribute::kKernel,
                                    .parameters = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                    .table1 = {1, 2, 3, 4, 5},
                                    .table2 = {6, 7, 8, 9, 10, 11, 12, 13},
                                    .streamOffset = 4};
  return EncodePrivateBlock(header, kFamilyFileFormat + kWithCalibrationFlag).value();
}

// The block is taken by value, so the caller's copy stays as it was and calls can be nested to
// patch two words. A negative word arrives as its two's complement: -4 is stored as 0xFFFFFFFC.
ByteTable With(ByteTable block, size_t offset, uint32_t word) {
  std::memcpy(&block.at(offset), &word, sizeof word);
  return block;
}

// With the sample format unset, the data types that the tests expect have to come from the block's
// own type word.
std::optional<TiffPrivateHeader> Decode(const ByteTable& block) {
  return DecodePrivateBlock(block, SampleFormat::Unset);
}

TEST(PrivateBlock, HasItsFixedLayoutAndComesBackPadded) {
  const ByteTable block = KernelBlock();
  ASSERT_EQ(block.size(), 248 + 8 + 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data()), "Quorvel Vision Library [10.00]");
  std::array<uint32_t, 30> words;
  // Word 6 joins the mark for signed values to the depth of 16, which gives 0x80000010. Words 27
  // and 28 hold padded sizes, so the five bytes of table1 count as 8.
  std::memcpy(words.data(), &block[kVersion], sizeof words);
  EXPECT_THAT(words, testing::ElementsAreArray<uint32_t>({kThirdVersion,
                                                          21,
                                                          22,
                                                          1,
                                                          23,
                                                          1,
                                                          0x80000010,
                                                          0x400000,
                                                          1,
                                                          2,
                                                          3,
                                                          4,
                                                          5,
                                                          6,
                                                          7,
                                                          8,
                                                          9,
                                                          10,
                                                          11,
                                                          0,
                                                          0,
                                                          0,
                                                          0,
                                                          0,
                                                          0,
                                                          0,
                                                          24,
                                                          8,
                                                          8,
                                                          4}));

  const TiffPrivateHeader read = Decode(block).value();
  EXPECT_THAT(read.table1, ElementsAre(1, 2, 3, 4, 5, 0, 0, 0));
  EXPECT_THAT(read.table2, ElementsAre(6, 7, 8, 9, 10, 11, 12, 13));
  // The three zeros behind table1 have become part of it, so encoding it again must add no more.
  // Leaving out kWithCalibrationFlag must not change the bytes either.
  EXPECT_EQ(EncodePrivateBlock(read, kFamilyFileFormat), block);
}

TEST(PrivateBlock, AnotherFormatKeepsOnlyTheTextWhichReadsAsNoBlock) {
  // The fixed words and table2 are dropped; 30 characters of text and their NUL remain.
  const ByteTable text = EncodePrivateBlock({.table2 = {1}}, 4096).value();
  EXPECT_EQ(text.size(), 31);
  // Text alone says nothing of the pixels, so the type follows the sample format passed in and the
  // attribute falls back to kImage.
  const TiffPrivateHeader read = DecodePrivateBlock(text, SampleFormat::Float).value();
  EXPECT_EQ(read.dataType, DataType::Float);
  EXPECT_EQ(read.attribute, attribute::kImage);
  EXPECT_TRUE(read.table2.empty());
  // The file format comes back as it was passed in. Missing calibration is answered with 0, while
  // an unknown code gives -1.
  EXPECT_EQ(InquirePrivateBlock(text, Inquiry::FileFormat, 4101), 4101);
  EXPECT_EQ(InquirePrivateBlock(text, Inquiry::HasCalibration, 0), 0);
  EXPECT_EQ(InquirePrivateBlock(text, Inquiry{9999}, 0), -1);
}

// The same bit means different things by version: 0x08000000 marks signed values in the third but
// not in the second, and 0x10000000 marks them in the first but not in the third.
TEST(PrivateBlock, EachVersionMarksItsTypesInItsOwnWay) {
  const struct {
    uint32_t version, type;
    DataType expected;
  } cases[] = {
      {kThirdVersion, 0xC0000020, DataType::Float},   {kThirdVersion, 0x48000020, DataType::Float},
      {kThirdVersion, 0x08000010, DataType::Signed},  {kThirdVersion, 0x10000010, DataType::Unsigned},
      {kSecondVersion, 0x80000010, DataType::Signed}, {kSecondVersion, 0x08000010, DataType::Unsigned},
      {kFirstVersion, 0x11000020, DataType::Float},   {kFirstVersion, 0x10000010, DataType::Signed}};
  for (const auto& [version, type, expected] : cases) {
    const ByteTable block = With(With(KernelBlock(), kVersion, version), kType, type);
    const TiffPrivateHeader read = Decode(block).value();
    // The patched blocks still hold parameter 8, both tables and the stream offset. Under an older
    // version they must be ignored, so the parameter is Q_DEFAULT when decoded but -1 when
    // inquired.
    const bool current = version == kThirdVersion;
    EXPECT_EQ(read.dataType, expected) << std::hex << version << ' ' << type;
    EXPECT_EQ(read.parameters[7], current ? 8 : Q_DEFAULT);
    EXPECT_EQ(read.table2.empty(), !current);
    EXPECT_EQ(InquirePrivateBlock(block, Inquiry::HasContextStream, 0), current);
    EXPECT_EQ(InquirePrivateBlock(block, Inquiry::Parameter8, 0), current ? 8 : -1);
  }
}

// 0x100 alone is translated to 0x40000, but inside 0x104 it stays as it is. In 0x240000 the bit
// 0x200000 becomes tableFlag, and with it the attribute 0x40000 answers parameter 4, which it
// refuses without.
TEST(PrivateBlock, TheAttributeIsNormalisedAndDecidesWhichParametersAnswer) {
  const struct {
    uint32_t stored;
    int64_t attribute;
    bool tableFlag;
    std::array<double, 3> answers;  // of the parameters 1, 3 and 4
  } cases[] = {{0x100, 0x40000, false, {-1, -1, -1}},   {0x240000, 0x40000, true, {-1, -1, 4}},
               {0x400, 0x8000000, false, {-1, 3, 4}},   {0x200, 0x400000, false, {1, 3, 4}},
               {0x10000000, 0x40, false, {-1, -1, -1}}, {0x104, 0x104, false, {-1, -1, -1}}};
  for (const auto& item : cases) {
    const ByteTable block = With(KernelBlock(), kAttribute, item.stored);
    const auto inquire = [&](int64_t code) { return InquirePrivateBlock(block, Inquiry{code}, 0); };
    EXPECT_EQ(Decode(block)->attribute, item.attribute);
    EXPECT_EQ(Decode(block)->tableFlag, item.tableFlag);
    EXPECT_EQ((std::array{inquire(52), inquire(8192), inquire(53)}), item.answers) << std::hex << item.stored;
  }
}

TEST(PrivateBlock, TablesAndTheStreamMustLieInsideIt) {
  // The tables share 16 bytes, so a size of 12 beside the other's 8 asks for 20. A table1 of -4
  // would pass a check of the sum alone, as -4 + 8 is 4. The stream offset must be below the 8
  // bytes of table2, so 8 itself is refused.
  const std::pair<size_t, int32_t> damages[] = {
      {kTable1Size, 12}, {kTable1Size, -4},  {kTable1Size, INT32_MAX}, {kTable2Size, 12},
      {kTable2Size, -4}, {kStreamOffset, 8}, {kStreamOffset, -1}};
  for (const auto& [offset, word] : damages)
    EXPECT_FALSE(Decode(With(KernelBlock(), offset, word))) << offset << ' ' << word;
}

// Its sizes are signed 32-bit words: tables beyond them would be stored with sizes that every reader refuses.
TEST(PrivateBlock, HoldsTablesAsLongAsItsSizesCanCountThem) {
  constexpr int64_t kLargest = INT32_MAX - 251;  // 248 bytes of head and 3 of padding
  // kLargest is a multiple of four, so one byte more is padded by three and brings the block to
  // INT32_MAX + 1. The last two cases would wrap to small or negative numbers if they were added
  // or stored in 32 bits.
  const struct {
    int64_t table1, table2;
    bool fits;
  } cases[] = {{0, kLargest, true},          {kLargest, 0, true},           {0, kLargest + 1, false},
               {kLargest - 100, 101, false}, {INT32_MAX, INT32_MAX, false}, {int64_t{1} << 32, 0, false}};
  for (const auto& [table1, table2, fits] : cases)
    EXPECT_EQ(FitsPrivateBlock(table1, table2), fits) << table1 << ' ' << table2;
}

}  // namespace
}  // namespace qvl::cal::imagefile
