// Finds the directories and the entries of a TIFF in its raw bytes, without trusting any of them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "persist/imagefile/tiff_format.h"

namespace qvl::cal::imagefile {

struct DirectoryPlace {
  int64_t offset = 0;
  int64_t entryCount = 0;
  int64_t firstEntryOffset = 0;
  int64_t linkOffset = 0;  // of the word that holds the next directory's offset
};

struct ByteRange {
  int64_t offset = 0;
  int64_t size = 0;
};

class TiffStructure {
 public:
  using Reader = std::function<bool(int64_t offset, void* bytes, int64_t count)>;

  // Of a file in either byte order, classic or BigTIFF, whose first four bytes the caller has accepted.
  TiffStructure(Reader read, int64_t fileSize);

  // Empty when the chain leaves the file or comes back on itself.
  std::optional<std::vector<DirectoryPlace>> ListDirectories() const;

  // Where the value of an entry of one-byte elements lies: nothing at all (size 0) when the directory has no
  // such entry, and empty when the directory or the value does not lie inside the file.
  std::optional<ByteRange> FindByteValue(int64_t directoryOffset, Tag tag) const;

 private:
  std::optional<DirectoryPlace> ReadDirectoryPlace(int64_t offset) const;
  std::optional<int64_t> ReadNumber(int64_t offset, int64_t size) const;
  bool Contains(int64_t offset, int64_t size) const;

  Reader read_;
  int64_t fileSize_;
  bool bigEndian_ = false;
  int64_t wordSize_;  // of an offset, an element count or a value field
  int64_t entryCountSize_;
  int64_t entrySize_;
};

}  // namespace qvl::cal::imagefile
