#pragma once

#include <gmock/gmock.h>

#include <cstring>

#include "persist/imagefile/image_file.h"
#include "persist/imagefile/libtiff_handler.h"
#include "support/temporary_directory.h"
#include "support/tiff_peer/tiff_peer.h"

namespace qvl::cal::imagefile {

using test::Samples;

class TiffTest : public testing::Test {
 protected:
  // The parts of a directory entry, by their offsets in it.
  enum class Part { Tag = 0, Type = 2, Count = 4, Value = 8 };

  // Changes the first directory of a little-endian file.
  void PatchEntry(Tag tag, Part part, uint32_t value) const {
    ByteTable file = test::ReadFile(path_);
    std::memcpy(&file.at(FindEntry(file, tag) + static_cast<size_t>(part)), &value,
                part < Part::Count ? 2 : 4);
    test::WriteFile(path_, file);
  }

  // Takes a byte from the count of one chunk, where the counts lie outside their entry.
  void ShortenChunk(Tag byteCounts, uint32_t chunk) const {
    ByteTable file = test::ReadFile(path_);
    const size_t entry = FindEntry(file, byteCounts);
    uint16_t type = 0;
    uint32_t values = 0;
    std::memcpy(&type, &file.at(entry + static_cast<size_t>(Part::Type)), sizeof type);
    std::memcpy(&values, &file.at(entry + static_cast<size_t>(Part::Value)), sizeof values);
    const size_t size = type == static_cast<uint16_t>(FieldType::Short) ? 2 : 4;
    uint32_t count = 0;
    std::memcpy(&count, &file.at(values + chunk * size), size);
    --count;
    std::memcpy(&file.at(values + chunk * size), &count, size);
    test::WriteFile(path_, file);
  }

  void LinkFirstDirectoryToItself() const {
    ByteTable file = test::ReadFile(path_);
    const uint32_t directory = FirstDirectory(file);
    std::memcpy(&file.at(directory + 2 + 12 * file.at(directory)), &directory, sizeof directory);
    test::WriteFile(path_, file);
  }

  test::TemporaryDirectory folder_;
  const std::filesystem::path path_ = folder_ / "image.tif";

 private:
  static size_t FindEntry(const ByteTable& file, Tag tag) {
    size_t entry = FirstDirectory(file) + 2;
    while (std::memcmp(&file.at(entry), &tag, sizeof tag) != 0)
      entry += 12;
    return entry;
  }

  static uint32_t FirstDirectory(const ByteTable& file) {
    uint32_t offset = 0;
    std::memcpy(&offset, &file.at(4), sizeof offset);
    return offset;
  }
};

// It has NULs inside, and none at its end.
inline TiffPrivateHeader CalibratedBlock() {
  return {.table2 = {1, 0, 0, 2, 0, 3, 255, 255}, .streamOffset = 4};
}

}  // namespace qvl::cal::imagefile
