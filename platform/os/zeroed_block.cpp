/*
 * Hands out zeroed blocks, from calloc below 4 MiB and from an anonymous mapping at or above that.
 * Both paths request extra room and align within it, so the deleter keeps the original start, the
 * only address that may be given back.
 */
#include "platform/os/zeroed_block.h"

#include <sys/mman.h>

#include <cstdlib>

namespace qvl::os {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallestHugeBlock = 2 * kHugePage;  // so that rounding up wastes less than a third

// std::align modifies its start and room, so both are copies here; the callers still need the
// originals.
std::byte* AlignUp(void* start, size_t alignment, size_t size, size_t room) {
  return static_cast<std::byte*>(std::align(alignment, size, start, room));
}

std::shared_ptr<std::byte> AllocateOnHeap(size_t size) {
  const size_t room = size + kBlockAlignment;
  void* const start = std::calloc(room, 1);
  if (start == nullptr)
    return nullptr;
  return {AlignUp(start, kBlockAlignment, size, room), [start](std::byte*) { std::free(start); }};
}

std::shared_ptr<std::byte> MapHugePages(size_t size) {
  // 5 MiB becomes 6 MiB of whole pages and a mapping of 8 MiB, whose surplus leaves room to align.
  const size_t wholePages = (size + kHugePage - 1) / kHugePage * kHugePage;
  const size_t room = wholePages + kHugePage;
  void* const start = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED)
    return nullptr;
  std::byte* const block = AlignUp(start, kHugePage, wholePages, room);
  madvise(block, wholePages, MADV_HUGEPAGE);  // Only advice: small pages work too.
  return {block, [start, room](std::byte*) { munmap(start, room); }};
}

}  // namespace

std::shared_ptr<std::byte> AllocateZeroedBlock(size_t size) {
  return size < kSmallestHugeBlock ? AllocateOnHeap(size) : MapHugePages(size);
}

}  // namespace qvl::os
