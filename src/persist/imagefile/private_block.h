// The binary block that the family keeps in a TIFF's Software tag: a description of the saved buffer and two
// tables of bytes, the second of which holds the image's calibration. docs/file-formats.md has the layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "persist/imagefile/image_header.h"
#include "persist/imagefile/tiff_format.h"

namespace qvl::cal::imagefile {

// The family's kinds of buffer. A stored attribute may combine several, and others than these.
namespace attribute {
inline constexpr int64_t kImage = Q_IMAGE;
inline constexpr int64_t kArray = Q_ARRAY;
inline constexpr int64_t kLookupTable = Q_LUT;
inline constexpr int64_t kKernel = 0x400000;
inline constexpr int64_t kStructuringElement = 0x8000000;
}  // namespace attribute

inline constexpr int64_t kFamilyFileFormat = 1;
inline constexpr int64_t kWithCalibrationFlag = 0x40000;

struct TiffPrivateHeader {
  std::array<int32_t, 4> passedValues{};  // the writer's own; stored and returned as they are
  DataType dataType = DataType::Unsigned;
  uint8_t bitDepth = 0;
  int64_t attribute = attribute::kImage;
  bool tableFlag = false;  // for a lookup table only
  // A kernel stores all; a structuring element, or a lookup table with the flag, the first seven.
  std::array<int32_t, 11> parameters{};
  ByteTable table1;          // the writer's own
  ByteTable table2;          // a flat descriptor record, perhaps followed by a context stream
  int32_t streamOffset = 0;  // of that stream within table 2; 0 when there is none
};

// What a reader of the block reports beside it: the block itself needs memory, and a lack of it is reported
// here, not in the reader's status, which it leaves as it was.
struct BlockReadError {
  int64_t code = 0;
  int64_t subCode = 0;

  bool ok() const { return code == 0; }
  friend bool operator==(const BlockReadError&, const BlockReadError&) = default;
};
inline constexpr BlockReadError kNoMemoryForBlock = {.code = 8, .subCode = 3};

// Whether tables of these many bytes fit the block, whose sizes are 32-bit words.
bool FitsPrivateBlock(int64_t table1Bytes, int64_t table2Bytes);

// The value of the Software tag. Unless the format is the family's, with or without kWithCalibrationFlag,
// it is the block's leading text alone. Empty when the format is the family's and the tables do not fit the
// block. Throws std::bad_alloc when there is no memory for the whole block, whatever the format.
std::optional<ByteTable> EncodePrivateBlock(const TiffPrivateHeader& header, int64_t fileFormat);

// The tables come back padded to a multiple of 4 bytes. A tag that holds no block, or nothing, reads as a
// plain image of the directory's sample format. Empty when a block is damaged.
std::optional<TiffPrivateHeader> DecodePrivateBlock(std::span<const uint8_t> software, SampleFormat format);

// Answers any inquiry from the Software tag. `plainFileFormat` is the file's format if it holds no block.
double InquirePrivateBlock(std::span<const uint8_t> software, Inquiry inquiry, int64_t plainFileFormat);

}  // namespace qvl::cal::imagefile
