/*
 * Walks a TIFF's directory chain and looks up single entries through a caller's read function. The
 * constructor derives byte order and field sizes from the file's first bytes, and all later
 * offsets depend on them. Numbers pass through ReadNumber, which checks the range against the file
 * size before reading, so a bad offset ends in an empty result.
 */
#include "persist/imagefile/tiff_structure.h"

#include <algorithm>
#include <array>
#include <bit>
#include <set>
#include <utility>

namespace qvl::cal::imagefile {
namespace {

constexpr int64_t kVersionOffset = 2;
constexpr int64_t kBigTiffVersion = 43;

// An entry is a tag, a field type, an element count and a value field.
constexpr int64_t kTagSize = 2;
constexpr int64_t kElementCountOffset = 4;

}  // namespace

TiffStructure::TiffStructure(Reader read, int64_t fileSize) : read_(std::move(read)), fileSize_(fileSize) {
  // This must come before the other reads, which need the byte order; a single byte reads the same
  // in either order.
  bigEndian_ = ReadNumber(0, 1) == 'M';
  const bool bigTiff = ReadNumber(kVersionOffset, sizeof(uint16_t)) == kBigTiffVersion;
  wordSize_ = bigTiff ? sizeof(uint64_t) : sizeof(uint32_t);
  entryCountSize_ = bigTiff ? sizeof(uint64_t) : sizeof(uint16_t);
  entrySize_ = kElementCountOffset + 2 * wordSize_;
}

std::optional<std::vector<DirectoryPlace>> TiffStructure::ListDirectories() const {
  std::vector<DirectoryPlace> directories;
  std::set<int64_t> visited;
  // In both forms of the file header, the first offset is the second word.
  for (int64_t linkOffset = wordSize_;; linkOffset = directories.back().linkOffset) {
    const std::optional<int64_t> offset = ReadNumber(linkOffset, wordSize_);
    if (offset == 0)
      return directories;
    const std::optional<DirectoryPlace> directory = offset ? ReadDirectoryPlace(*offset) : std::nullopt;
    // An offset met before means that the chain loops, and following it would never end.
    if (!directory || !visited.insert(*offset).second)
      return std::nullopt;
    directories.push_back(*directory);
  }
}

std::optional<ByteRange> TiffStructure::FindByteValue(int64_t directoryOffset, Tag tag) const {
  const std::optional<DirectoryPlace> directory = ReadDirectoryPlace(directoryOffset);
  if (!directory)
    return std::nullopt;
  for (int64_t entry = directory->firstEntryOffset; entry < directory->linkOffset; entry += entrySize_) {
    if (ReadNumber(entry, kTagSize) != static_cast<int64_t>(tag))
      continue;
    const int64_t field = entry + kElementCountOffset + wordSize_;
    const std::optional<int64_t> size = ReadNumber(entry + kElementCountOffset, wordSize_);
    // A value that fits the word lies in the entry itself; a longer one lies at the offset stored
    // there. An empty size compares as less than any number, so it takes the second branch and is
    // caught below.
    const std::optional<int64_t> offset = size > wordSize_ ? ReadNumber(field, wordSize_) : field;
    if (!size || !offset || !Contains(*offset, *size))
      return std::nullopt;
    return ByteRange{*offset, *size};
  }
  return ByteRange();
}

std::optional<DirectoryPlace> TiffStructure::ReadDirectoryPlace(int64_t offset) const {
  const std::optional<int64_t> entryCount = ReadNumber(offset, entryCountSize_);
  // Dividing the space left avoids overflow from a huge count. With 100 bytes, a classic directory
  // at 8 may have (100 - 8 - 2) / 12 = 7 entries. The link after them is not checked here, but
  // when it is read.
  if (!entryCount || *entryCount > (fileSize_ - offset - entryCountSize_) / entrySize_)
    return std::nullopt;
  const int64_t firstEntry = offset + entryCountSize_;
  return DirectoryPlace{offset, *entryCount, firstEntry, firstEntry + *entryCount * entrySize_};
}

std::optional<int64_t> TiffStructure::ReadNumber(int64_t offset, int64_t size) const {
  std::array<uint8_t, sizeof(int64_t)> bytes{};
  if (!Contains(offset, size) || !read_(offset, bytes.data(), size))
    return std::nullopt;
  // Only the bytes read are reversed, so the zeros stay on top: big-endian 00 2A becomes 2A 00,
  // which is 42.
  if (bigEndian_)
    std::reverse(bytes.begin(), bytes.begin() + size);
  const auto number = std::bit_cast<int64_t>(bytes);
  return number >= 0 ? std::optional(number) : std::nullopt;
}

bool TiffStructure::Contains(int64_t offset, int64_t size) const {
  return offset >= 0 && offset <= fileSize_ && size <= fileSize_ - offset;
}

}  // namespace qvl::cal::imagefile
