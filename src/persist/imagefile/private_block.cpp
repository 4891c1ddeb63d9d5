/*
 * Packs image attributes and two byte tables into the binary block that a TIFF carries in its
 * Software tag, and reads such blocks back, including those of two older versions. A block is a
 * fixed head of 248 bytes followed by the tables, each padded to four bytes. Decoding and
 * inquiries both start from ReadHead, which knows a block by its version word, and both pass the
 * stored attribute through NormalizeAttribute so that old and new blocks look alike. Decoding
 * yields the whole header, an inquiry a single number. Nothing is kept between calls.
 */
#include "persist/imagefile/private_block.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace qvl::cal::imagefile {
namespace {

constexpr std::string_view kSoftwareText = "Quorvel Vision Library [10.00]";

enum class Version : uint32_t { First = 0x12345678, Second = 0x23456789, Third = 0x34567890 };

// The fixed part of the block, little-endian whatever the byte order of the file.
struct StoredHead {
  std::array<char, 128> text;
  Version version;
  int32_t firstPassedValue;
  int32_t secondPassedValue;
  int32_t firstOne;
  int32_t thirdPassedValue;
  int32_t secondOne;
  uint32_t type;
  uint32_t attribute;
  std::array<int32_t, 11> parameters;
  std::array<int32_t, 7> reserved;
  int32_t fourthPassedValue;
  // Both sizes include the padding.
  int32_t table1Size;
  int32_t table2Size;
  // Counted from the start of the second table; zero means that there is no stream.
  int32_t streamOffset;
};
// The head is copied to and from the block with memcpy, so its layout is the file format. The text
// and eight words put the parameters at 128 + 8 * 4 = 160.
static_assert(sizeof(StoredHead) == 248 && offsetof(StoredHead, parameters) == 160);

constexpr int64_t kHeadSize = sizeof(StoredHead);
constexpr int64_t kTableAlignment = 4;
constexpr size_t kBasicParameterCount = 7;  // all that the first two versions have
constexpr uint32_t kTableFlagBit = 0x200000;

// The bits by which a type word marks its samples.
struct TypeMarks {
  uint32_t floatBits;
  uint32_t signedBits;
};
constexpr TypeMarks kFirstVersionMarks = {0x11000000, 0x10000000};
constexpr TypeMarks kStoredMarks = {0xC0000000, 0x80000000};
constexpr TypeMarks kBufferMarks = {Q_FLOAT, Q_SIGNED};

// Bits that older libraries stored for what is now another, in the order in which they are replaced.
constexpr std::pair<uint32_t, uint32_t> kFormerAttributeBits[] = {
    {0x100, attribute::kLookupTable},
    {0x200, attribute::kKernel},
    {0x800, attribute::kArray},
    {0x10000000, attribute::kArray},
    {0x400, attribute::kStructuringElement},
};

constexpr Inquiry kParameterInquiries[] = {
    Inquiry::Parameter1, Inquiry::Parameter2,  Inquiry::Parameter3,  Inquiry::Parameter4,
    Inquiry::Parameter5, Inquiry::Parameter6,  Inquiry::Parameter7,  Inquiry::Parameter8,
    Inquiry::Parameter9, Inquiry::Parameter10, Inquiry::Parameter11,
};

struct Attribute {
  int64_t kind;
  bool tableFlag;

  bool isFlaggedTable() const { return kind == attribute::kLookupTable && tableFlag; }
};

// Asks for all the bits, since a mark can have several: 0x10000000 has one of the two in
// 0x11000000 and must not pass for it.
constexpr bool HasAll(uint32_t word, uint32_t bits) { return (word & bits) == bits; }

// Image words are left as they are. In others the former bits are replaced first, so that a table
// flag beside the old 0x100 is recognised too. The flag is then taken out of the word, because
// kind is compared with kLookupTable as a whole.
Attribute NormalizeAttribute(uint32_t word) {
  bool tableFlag = false;
  if (!HasAll(word, attribute::kImage)) {
    for (const auto& [former, current] : kFormerAttributeBits) {
      if (HasAll(word, former))
        word = (word & ~former) | current;
    }
    tableFlag = HasAll(word, attribute::kLookupTable | kTableFlagBit);
  }
  return {static_cast<int32_t>(tableFlag ? word & ~kTableFlagBit : word), tableFlag};
}

// Float has to be tested first: 0xC0000000 contains the signed mark 0x80000000, so a float would
// otherwise be taken for signed.
DataType MarkedType(uint32_t word, TypeMarks marks) {
  if (HasAll(word, marks.floatBits))
    return DataType::Float;
  return HasAll(word, marks.signedBits) ? DataType::Signed : DataType::Unsigned;
}

DataType StoredDataType(const StoredHead& head) {
  // A block of the third version may carry the marks of a buffer type instead of those that
  // TypeWord writes.
  if (head.version == Version::Third && HasAll(head.type, kBufferMarks.signedBits))
    return MarkedType(head.type, kBufferMarks);
  return MarkedType(head.type, head.version == Version::First ? kFirstVersionMarks : kStoredMarks);
}

// The depth sits in the low byte, where DecodePrivateBlock picks it up: 32-bit float is
// 0xC0000020.
uint32_t TypeWord(const TiffPrivateHeader& header) {
  if (header.dataType == DataType::Float)
    return header.bitDepth | kStoredMarks.floatBits;
  return header.bitDepth | (header.dataType == DataType::Signed ? kStoredMarks.signedBits : 0);
}

// A kernel stores all eleven parameters, a structuring element or flagged table the first seven,
// anything else none.
size_t StoredParameterCount(Attribute stored) {
  if (stored.kind == attribute::kKernel)
    return std::size(kParameterInquiries);
  return stored.kind == attribute::kStructuringElement || stored.isFlaggedTable() ? kBasicParameterCount : 0;
}

// Narrower than what is stored: a flagged table has seven parameters in the block but answers only
// for the fourth and fifth.
bool AnswersParameter(Attribute stored, Inquiry inquiry) {
  switch (inquiry) {
    case Inquiry::Parameter4:
    case Inquiry::Parameter5: return StoredParameterCount(stored) > 0;
    case Inquiry::Parameter3:
    case Inquiry::Parameter6:
    case Inquiry::Parameter7: return StoredParameterCount(stored) > 0 && !stored.isFlaggedTable();
    default: return stored.kind == attribute::kKernel;
  }
}

// What a short block lacks reads as the filler.
std::optional<StoredHead> ReadHead(std::span<const uint8_t> software, uint8_t filler) {
  std::array<uint8_t, kHeadSize> bytes;
  bytes.fill(filler);
  std::copy_n(software.begin(), std::min(software.size(), bytes.size()), bytes.begin());
  StoredHead head;
  std::memcpy(&head, bytes.data(), sizeof head);
  if (head.version != Version::First && head.version != Version::Second && head.version != Version::Third)
    return std::nullopt;
  return head;
}

// 5 becomes 8, while 0 and 8 stay as they are.
int64_t PaddedSize(int64_t bytes) {
  return (bytes + kTableAlignment - 1) / kTableAlignment * kTableAlignment;
}

int64_t BlockSize(int64_t table1Bytes, int64_t table2Bytes) {
  return kHeadSize + PaddedSize(table1Bytes) + PaddedSize(table2Bytes);
}

bool ReadTables(const StoredHead& head, std::span<const uint8_t> software, TiffPrivateHeader& header) {
  const std::span<const uint8_t> tables = software.subspan(std::min<size_t>(kHeadSize, software.size()));
  // Subtracting avoids adding two sizes from the file, which could overflow an int32_t. A first
  // table longer than what is left makes the right side negative, and that refuses every second
  // size.
  if (head.table1Size < 0 || head.table2Size < 0 || head.table2Size > std::ssize(tables) - head.table1Size)
    return false;
  if (head.streamOffset != 0 && (head.streamOffset < 0 || head.streamOffset >= head.table2Size))
    return false;
  const auto boundary = tables.begin() + head.table1Size;
  header.table1.assign(tables.begin(), boundary);
  // The padding comes along: a table encoded from 5 bytes is read back as 8.
  header.table2.assign(boundary, boundary + head.table2Size);
  header.streamOffset = head.streamOffset;
  return true;
}

}  // namespace

// The limit is INT32_MAX because the head stores its sizes and offset as int32_t.
bool FitsPrivateBlock(int64_t table1Bytes, int64_t table2Bytes) {
  return BlockSize(table1Bytes, table2Bytes) <= INT32_MAX;
}

std::optional<ByteTable> EncodePrivateBlock(const TiffPrivateHeader& header, int64_t fileFormat) {
  // The calibration flag is masked out, so the format counts as the family's with or without it.
  const bool familyFormat = (fileFormat & ~kWithCalibrationFlag) == kFamilyFileFormat;
  const int64_t table1Size = PaddedSize(std::ssize(header.table1));
  const int64_t table2Size = PaddedSize(std::ssize(header.table2));
  if (familyFormat && !FitsPrivateBlock(table1Size, table2Size))
    return std::nullopt;

  // The whole block is asked for whatever the format keeps of it, so that a writer short of memory fails
  // alike in every format.
  const int64_t blockSize = BlockSize(table1Size, table2Size);
  ByteTable block;
  block.reserve(blockSize);
  // Other formats get the text alone; the extra byte is the terminating zero of the literal.
  if (!familyFormat)
    return ByteTable(kSoftwareText.data(), kSoftwareText.data() + kSoftwareText.size() + 1);

  const Attribute stored = {header.attribute, header.tableFlag};
  // Members not named here, among them the text and the parameters, start as zeros, so the text
  // copied in below stays terminated.
  StoredHead head = {
      .version = Version::Third,
      .firstPassedValue = header.passedValues[0],
      .secondPassedValue = header.passedValues[1],
      .firstOne = 1,
      .thirdPassedValue = header.passedValues[2],
      .secondOne = 1,
      .type = TypeWord(header),
      .attribute = static_cast<uint32_t>(stored.kind) | (stored.isFlaggedTable() ? kTableFlagBit : 0),
      .fourthPassedValue = header.passedValues[3],
      .table1Size = static_cast<int32_t>(table1Size),
      .table2Size = static_cast<int32_t>(table2Size),
      .streamOffset = header.streamOffset,
  };
  std::ranges::copy(kSoftwareText, head.text.begin());
  std::copy_n(header.parameters.begin(), StoredParameterCount(stored), head.parameters.begin());

  block.resize(blockSize);
  std::memcpy(block.data(), &head, sizeof head);
  std::ranges::copy(header.table1, block.begin() + kHeadSize);
  // The second table starts after the padded first one. Tables of 5 and 10 bytes take 8 and 12, so
  // it begins at 256 in a block of 268.
  std::ranges::copy(header.table2, block.begin() + kHeadSize + table1Size);
  return block;
}

// Software text that is no block still decodes, to a header with just the data type of the sample
// format. An empty result means that a block was recognised but its tables or stream offset do not
// fit.
std::optional<TiffPrivateHeader> DecodePrivateBlock(std::span<const uint8_t> software, SampleFormat format) {
  const std::optional<StoredHead> head = ReadHead(software, 0);
  if (!head)
    return TiffPrivateHeader{.dataType = DataTypeOf(format)};

  const Attribute stored = NormalizeAttribute(head->attribute);
  TiffPrivateHeader header = {
      .passedValues = {head->firstPassedValue, head->secondPassedValue, head->thirdPassedValue, 0},
      .dataType = StoredDataType(*head),
      .bitDepth = static_cast<uint8_t>(head->type),
      .attribute = stored.kind,
      .tableFlag = stored.tableFlag,
      .parameters = head->parameters,
  };
  // The older versions have no parameters past the seventh, no fourth passed value and no tables,
  // so whatever lies in those places is not used.
  if (head->version != Version::Third) {
    std::fill(header.parameters.begin() + kBasicParameterCount, header.parameters.end(), Q_DEFAULT);
    return header;
  }
  header.passedValues[3] = head->fourthPassedValue;
  if (!ReadTables(*head, software, header))
    return std::nullopt;
  return header;
}

double InquirePrivateBlock(std::span<const uint8_t> software, Inquiry inquiry, int64_t plainFileFormat) {
  const std::optional<StoredHead> head = ReadHead(software, 0xFF);
  // This and the attribute have an answer even without a block, so they come before the test for
  // one.
  if (inquiry == Inquiry::FileFormat)
    return head ? kFamilyFileFormat : plainFileFormat;
  if (inquiry == Inquiry::Attribute)
    return head ? NormalizeAttribute(head->attribute).kind : attribute::kImage;
  if (!head)
    return UnansweredInquiry(inquiry);

  const bool current = head->version == Version::Third;
  if (inquiry == Inquiry::HasCalibration)
    return current && head->table2Size > 0;
  if (inquiry == Inquiry::HasContextStream)
    return current && head->streamOffset != 0;

  // An inquiry that is no parameter gets index 11, which the comparison below stops before the
  // array is read. In an older block Parameter8, index 7, goes unanswered likewise.
  const size_t index = std::ranges::find(kParameterInquiries, inquiry) - kParameterInquiries;
  const size_t parameterCount = current ? head->parameters.size() : kBasicParameterCount;
  if (index < parameterCount && AnswersParameter(NormalizeAttribute(head->attribute), inquiry))
    return head->parameters[index];
  return UnansweredInquiry(inquiry);
}

}  // namespace qvl::cal::imagefile
