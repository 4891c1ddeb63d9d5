/*
 * Declares an in-memory file for libtiff, over either a read-only span or a table that grows as
 * libtiff writes; the caller owns the memory and must keep it alive while the stream is in use.
 */
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <span>

#include "persist/imagefile/tiff_format.h"

namespace qvl::cal::imagefile {

// Lets libtiff use the caller's memory as its file.
class TiffMemoryStream {
 public:
  explicit TiffMemoryStream(std::span<const uint8_t> input) : contents_(input) {}
  explicit TiffMemoryStream(ByteTable& output) : contents_(output), output_(&output) {}

  TIFF* Open(const char* mode, TIFFOpenOptions* options);
  size_t size() const { return contents_.size(); }

 private:
  static tmsize_t Read(thandle_t stream, void* bytes, tmsize_t count);
  static tmsize_t Write(thandle_t stream, void* bytes, tmsize_t count);
  static toff_t Seek(thandle_t stream, toff_t offset, int origin);
  static toff_t Size(thandle_t stream);

  std::span<const uint8_t> contents_;
  // Null for a stream made from a span, which makes Write store nothing and report 0 bytes.
  ByteTable* output_ = nullptr;
  uint64_t position_ = 0;
};

}  // namespace qvl::cal::imagefile
