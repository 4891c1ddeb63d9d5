// Running out of heap is not an error that a caller could recover from: the user is told, and the process
// ends with status 1.
#pragma once

#include <qvl/qvl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace qvl::cal {

[[noreturn]] void FatalMemoryError();
[[noreturn]] void FatalMemoryErrorWithText(std::u16string_view text);

// Never null. Release the block with std::free, or hand it to a ScopedBlockOwner.
[[gnu::returns_nonnull]] void* AllocateOrDie(size_t size);
[[gnu::returns_nonnull]] void* AllocateArrayOrDie(int64_t count, size_t elementSize);

struct BlockDeleter {
  void operator()(void* block) const { std::free(block); }
};
using ScopedBlockOwner = std::unique_ptr<void, BlockDeleter>;

inline void RequireAllocation(const void* block) {
  if (block == nullptr)
    FatalMemoryError();
}

// Calls one of the core's allocations, for a caller that cannot go on without the object.
template <class Allocation, class... Arguments>
QVL_ID CoreAllocateOrDie(Allocation allocate, Arguments&&... arguments) {
  const QVL_ID id = allocate(std::forward<Arguments>(arguments)...);
  if (id == Q_NULL)
    FatalMemoryError();
  return id;
}

// A diagnostic of the two ways to run out of memory: 0 asks the heap for too much, which is fatal; 1 asks
// the core for too large a buffer, which the core reports. Other values do nothing.
void ProvokeOutOfMemory(double selector);

}  // namespace qvl::cal
