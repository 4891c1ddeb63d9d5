// Fills of a rectangle of a pitched buffer, for elements of 1, 2, 4 or 8 bytes and for single bits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qvl::cal::grid {

// Which way a fill went. An empty rectangle counts as filled by elements.
enum class FillStatus { Vector = 26, Elements = 1000 };

enum class VectorStores { Forbidden, Allowed };

// All three in elements.
struct FillShape {
  int64_t pitch = 0;  // from the start of one row to that of the next
  int64_t width = 0;
  int64_t height = 0;
};

constexpr int64_t kFillVectorBytes = 16;

// The size of one of the buffers that an operation reads or writes.
struct BufferExtent {
  const void* address = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  int64_t bitsPerElement = 0;
};

// Whether stores should bypass the cache: when the data exceed three quarters of `cacheCount` caches.
bool UseStreamingStores(const BufferExtent& destination, int64_t cacheCount = 1);

// The same for an operation with sources. Never in place, nor where the processor would confuse the
// addresses.
bool UseStreamingStoresForBuffers(const BufferExtent& destination, std::span<const BufferExtent> sources,
                                  int64_t cacheCount = 1);

// Whether the first address lies just above the second, modulo the period at which the cache's lookup
// repeats.
bool DoAddressesAlias(const void* first, const void* second, int64_t period);

// `pattern` repeats one element. Rows are at least as long as it, and the pitch keeps their alignment.
FillStatus FillRegionVector(void* destination, FillShape shape, int64_t elementBytes,
                            const std::array<uint8_t, kFillVectorBytes>& pattern);

// The destination need not be aligned.
template <typename Element>
FillStatus FillRegion(Element* destination, FillShape shape, Element value,
                      VectorStores vectorStores = VectorStores::Allowed) {
  constexpr auto kBytes = static_cast<int64_t>(sizeof(Element));
  static_assert(kFillVectorBytes % kBytes == 0);
  if (shape.width < 1 || shape.height < 1)
    return FillStatus::Elements;

  if (vectorStores == VectorStores::Allowed && shape.width > kFillVectorBytes &&
      (shape.pitch * kBytes % kFillVectorBytes == 0 || shape.height == 1)) {
    std::array<Element, kFillVectorBytes / kBytes> pattern;
    pattern.fill(value);
    return FillRegionVector(destination, shape, kBytes,
                            std::bit_cast<std::array<uint8_t, kFillVectorBytes>>(pattern));
  }
  for (int64_t y = 0; y < shape.height; ++y) {
    std::byte* row = reinterpret_cast<std::byte*>(destination) + y * shape.pitch * kBytes;
    for (int64_t x = 0; x < shape.width; ++x)
      std::memcpy(row + x * kBytes, &value, kBytes);
  }
  return FillStatus::Elements;
}

// Bits count from the least significant one of each word. The rectangle starts at `bitOffset`, below 32, and
// its pitch is a whole number of words.
FillStatus FillBitRegion(uint32_t* destination, FillShape shape, int64_t bitOffset, bool value,
                         VectorStores vectorStores = VectorStores::Allowed);

// A fill packed up for a task group, whose kernels are called with a thread's index. Give it a group of one.
template <typename Element>
struct FillJob {
  Element* destination = nullptr;
  FillShape shape;
  Element value = {};
  VectorStores vectorStores = VectorStores::Allowed;

  void operator()(int64_t /*thread*/) const { FillRegion(destination, shape, value, vectorStores); }
};

template <>
struct FillJob<bool> {
  uint32_t* destination = nullptr;
  FillShape shape;
  int64_t bitOffset = 0;
  bool value = false;
  VectorStores vectorStores = VectorStores::Allowed;

  void operator()(int64_t /*thread*/) const {
    FillBitRegion(destination, shape, bitOffset, value, vectorStores);
  }
};

}  // namespace qvl::cal::grid
