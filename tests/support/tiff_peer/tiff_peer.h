// libtiff used directly, as the independent peer of our own TIFF code.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "support/file_contents.h"

namespace qvl::test {

// An image as one number for each sample, whatever its storage.
struct Samples {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t channels = 1;
  uint16_t bits = 8;
  std::vector<uint64_t> values;  // row by row, channels interleaved

  static Samples Random(uint32_t width, uint32_t height, uint16_t channels, uint16_t bits);

  uint64_t& At(uint32_t x, uint32_t y, uint16_t channel) {
    return values.at((y * width + x) * channels + channel);
  }
  uint64_t At(uint32_t x, uint32_t y, uint16_t channel) const {
    return values.at((y * width + x) * channels + channel);
  }

  Samples FirstChannels(uint16_t count) const;

  // The channels one after the other, in rows of `pitch` bytes; the first of eight bits is the lowest.
  Bytes Planes(int64_t pitch) const;
  // As QbufWrite takes them: interleaved, with a byte for a bit.
  Bytes Interleaved() const;

  friend bool operator==(const Samples&, const Samples&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Samples& samples);
};

struct TiffStorage {
  const char* mode = "wl";
  uint16_t compression = COMPRESSION_NONE;
  bool separate = false;
  uint32_t tileSize = 0;      // 0 for strips
  uint32_t rowsPerStrip = 3;  // 0 leaves the tag out
  std::function<void(TIFF*)> moreTags;
};

// One or two channels are grey, three or four RGB; the second or the fourth is an extra sample.
void WriteWithLibTiff(const std::filesystem::path& path, const Samples& samples,
                      const TiffStorage& storage = {});

// Of an image in strips. No samples at all when libtiff finds fault with it.
Samples ReadWithLibTiff(const std::filesystem::path& path, uint16_t directory = 0);

}  // namespace qvl::test
