/*
 * Helpers that make, open and alter in-memory streams for the tests. StreamBytes lays out expected
 * bytes by hand, while WriteStream and ReadStream go through CMemoryExchangeStream.
 */
#pragma once

#include <cstring>
#include <functional>
#include <string_view>

#include "persist/stream/memory_stream.h"
#include "support/file_contents.h"

namespace qvl::cal {

// Builds a stream by hand, independently of the writer under test.
class StreamBytes {
 public:
  // The argument's type sets the width, in the machine's byte order: Put(1) adds 4 bytes, Put(1L)
  // 8 and Put('a') 1.
  template <typename T>
  StreamBytes& Put(T value) {
    const auto* first = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
    return *this;
  }

  StreamBytes& Text(std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return Put('\0');
  }

  test::Bytes bytes;
};

// Sizes the items, then writes them into a block of exactly that size.
inline test::Bytes WriteStream(const StreamFormat& format,
                               const std::function<void(CExchangeStream&)>& items) {
  // `items` is called twice, so it must produce the same items on each run.
  CMemoryExchangeStream sizer(nullptr, 0, StreamAccessMode::SizeOnly, format);
  items(sizer);
  test::Bytes block(sizer.GetStreamSize());
  CMemoryExchangeStream writer(block.data(), block.size(), StreamAccessMode::Write, format);
  items(writer);
  // An empty result means that closing failed or the two passes disagreed on the size.
  return writer.Close() && writer.GetStreamSize() == std::ssize(block) ? block : test::Bytes();
}

// The stream reads the caller's block in place, so the block must outlive it.
inline CMemoryExchangeStream ReadStream(const test::Bytes& block, const StreamFormat& format = {}) {
  return CMemoryExchangeStream(block.data(), block.size(), format);
}

template <typename T>
test::Bytes Patched(test::Bytes block, size_t offset, T value) {
  // at() throws if the offset lies outside the block.
  std::memcpy(&block.at(offset), &value, sizeof value);
  return block;
}

}  // namespace qvl::cal
