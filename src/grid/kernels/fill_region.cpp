/*
 * Fills rectangles with overlapping 16-byte stores, and with stores past the cache when the data
 * are large. FillRegionVector decides once for the whole rectangle whether to stream, and FillRow
 * then handles the ends and the middle of each row. FillBitRegion passes rectangles of whole words
 * on to FillRegion and masks the edge words of others. The streaming kernel is compiled per
 * instruction set and chosen at run time.
 */
#include "grid/kernels/fill_region.h"

#include <algorithm>

#include "foundation/system/cpu_description.h"
#include "platform/core/processor.h"

#undef HWY_TARGET_INCLUDE
// Highway includes this file again for each target, so the path must name this very file. The part
// under HWY_ONCE is compiled a single time.
#define HWY_TARGET_INCLUDE "grid/kernels/fill_region.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvl::cal::grid::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Writes the pattern `count` times, past the cache, from an address that is a multiple of its size.
void StreamPattern(uint8_t* destination, int64_t count, const uint8_t* pattern) {
  // The cap keeps vectors to 16 bytes on any target, so the alignment that FillRow provides is
  // enough for Stream.
  const hn::CappedTag<uint64_t, kFillVectorBytes / sizeof(uint64_t)> tag;
  // Eight bytes suffice, since they hold a whole number of elements of 1, 2, 4 or 8 bytes.
  uint64_t element = 0;
  std::memcpy(&element, pattern, sizeof element);
  const auto vector = hn::Set(tag, element);
  auto* words = reinterpret_cast<uint64_t*>(destination);
  for (size_t i = 0; i < count * kFillVectorBytes / sizeof(uint64_t); i += hn::Lanes(tag))
    hn::Stream(vector, tag, words + i);
}

}  // namespace qvl::cal::grid::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::cal::grid {
namespace {

HWY_EXPORT(StreamPattern);

using Pattern = std::array<uint8_t, kFillVectorBytes>;

constexpr int64_t kWordBits = 32;
constexpr uint32_t kAllBits = ~uint32_t{0};

int64_t BitsOf(const BufferExtent& buffer) { return buffer.width * buffer.height * buffer.bitsPerElement; }

// With a cache of 8192 KiB and a count of 1 the limit is 6291456 bytes, and data of exactly that
// size still go through the cache.
bool ExceedsCache(int64_t bits, int64_t cacheCount) {
  return bits / 8 > core::GetProcessorInformation().cacheSizeKiB * 1024 * cacheCount * 3 / 4;
}

// One processor family streams badly: its first model always, the later ones between addresses that alias.
bool StreamsBadly(const BufferExtent& destination, std::span<const BufferExtent> sources) {
  constexpr int64_t kAffectedFamily = 15;
  constexpr int64_t kFirstModelWithLongPeriod = 3;
  const CpuDescription& processor = GetCpuInformation();
  if (processor.vendor != CpuVendor::Intel || processor.family != kAffectedFamily)
    return false;
  // 64 KiB for models below 3, and 4 MiB from there on.
  const int64_t period = processor.model < kFirstModelWithLongPeriod ? 64 << 10 : 4 << 20;
  return processor.model == 0 || std::any_of(sources.begin(), sources.end(), [&](const BufferExtent& source) {
           return DoAddressesAlias(destination.address, source.address, period);
         });
}

// The first and the last store may be unaligned and overlap their neighbours. Those between are aligned,
// unless that would split the elements.
void FillRow(uint8_t* row, int64_t bytes, int64_t elementBytes, const Pattern& pattern, bool stream) {
  // For 4-byte elements, a row of 40 bytes that starts 4 past a boundary has a head of 12 and a
  // count of 1. The stores then cover bytes 0 to 15, 12 to 27 and 24 to 39. With a start 1 past a
  // boundary, 15 is no multiple of 4, so the stores stay unaligned and are not streamed.
  const auto toBoundary = static_cast<int64_t>(-reinterpret_cast<uintptr_t>(row) % kFillVectorBytes);
  const bool canAlign = toBoundary % elementBytes == 0;
  const int64_t head = canAlign ? toBoundary : 0;
  const int64_t count = (bytes - head) / kFillVectorBytes;

  if (head != 0)
    std::memcpy(row, pattern.data(), kFillVectorBytes);
  if (stream && canAlign) {
    HWY_DYNAMIC_DISPATCH(StreamPattern)(row + head, count, pattern.data());
  } else {
    for (int64_t i = 0; i < count; ++i)
      std::memcpy(row + head + i * kFillVectorBytes, pattern.data(), kFillVectorBytes);
  }
  // Reaches back from the row's end, so a row shorter than 16 bytes would be written before its
  // start.
  if (head + count * kFillVectorBytes < bytes)
    std::memcpy(row + bytes - kFillVectorBytes, pattern.data(), kFillVectorBytes);
}

void SetBits(uint32_t& word, uint32_t mask, bool value) { word = value ? word | mask : word & ~mask; }

}  // namespace

// With a period of 65536, a distance of 65636 leaves 100 and counts as aliasing, while 65536
// leaves 0 and does not.
bool DoAddressesAlias(const void* first, const void* second, int64_t period) {
  constexpr int64_t kAliasingBytes = 576;
  const int64_t remainder = (reinterpret_cast<intptr_t>(first) - reinterpret_cast<intptr_t>(second)) % period;
  return remainder >= 1 && remainder <= kAliasingBytes;
}

bool UseStreamingStores(const BufferExtent& destination, int64_t cacheCount) {
  return ExceedsCache(BitsOf(destination), cacheCount);
}

bool UseStreamingStoresForBuffers(const BufferExtent& destination, std::span<const BufferExtent> sources,
                                  int64_t cacheCount) {
  // The sizes add up: three buffers of 3 MiB exceed the limit for an 8 MiB cache, though none does
  // alone.
  int64_t bits = BitsOf(destination);
  for (const BufferExtent& source : sources) {
    if (source.address == destination.address)
      return false;
    bits += BitsOf(source);
  }
  return !StreamsBadly(destination, sources) && ExceedsCache(bits, cacheCount);
}

FillStatus FillRegionVector(void* destination, FillShape shape, int64_t elementBytes,
                            const Pattern& pattern) {
  // Rows without gaps become one long row, which needs only one head and one tail. The pitch, now
  // 0, is no longer used.
  if (shape.pitch == shape.width)
    shape = {.width = shape.width * shape.height, .height = 1};
  const bool stream = UseStreamingStores({destination, shape.width, shape.height, 8 * elementBytes});
  for (int64_t y = 0; y < shape.height; ++y)
    FillRow(static_cast<uint8_t*>(destination) + y * shape.pitch * elementBytes, shape.width * elementBytes,
            elementBytes, pattern, stream);
  // Streamed stores are weakly ordered. The flush makes them visible before any store that
  // follows, such as a flag for another thread.
  if (stream)
    hwy::FlushStream();
  return FillStatus::Vector;
}

FillStatus FillBitRegion(uint32_t* destination, FillShape shape, int64_t bitOffset, bool value,
                         VectorStores vectorStores) {
  if (shape.width < 1 || shape.height < 1)
    return FillStatus::Elements;
  const uint32_t wholeWord = value ? kAllBits : 0;
  // A rectangle as wide as its pitch has to start at bit 0, as the offset is not applied here.
  if (shape.width == shape.pitch && shape.width % kWordBits == 0) {
    const int64_t words = shape.width / kWordBits * shape.height;
    return FillRegion(destination, {words, words, 1}, wholeWord, vectorStores);
  }

  // Offset 5 and width 40 give last bit 44 in word 1. The first mask covers bits 5 to 31 and the
  // last bits 0 to 12, together 40 bits.
  const int64_t lastBit = bitOffset + shape.width - 1;
  const int64_t lastWord = lastBit / kWordBits;
  const uint32_t firstMask = kAllBits << bitOffset;
  const uint32_t lastMask = kAllBits >> (kWordBits - 1 - lastBit % kWordBits);
  for (int64_t y = 0; y < shape.height; ++y) {
    uint32_t* row = destination + y * (shape.pitch / kWordBits);
    // Both edges share a word, so only bits in both masks may change: offset 5 and width 10 touch
    // bits 5 to 14.
    if (lastWord == 0) {
      SetBits(row[0], firstMask & lastMask, value);
    } else {
      SetBits(row[0], firstMask, value);
      std::fill(row + 1, row + lastWord, wholeWord);
      SetBits(row[lastWord], lastMask, value);
    }
  }
  return FillStatus::Elements;
}

}  // namespace qvl::cal::grid
#endif
