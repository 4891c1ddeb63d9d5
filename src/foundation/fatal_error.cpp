#include "foundation/fatal_error.h"

#include <algorithm>
#include <limits>

#include "platform/core/buffer.h"
#include "platform/os/message_box.h"

namespace qvl::cal {
namespace {

constexpr size_t kLargestObject = std::numeric_limits<std::ptrdiff_t>::max();

}  // namespace

void FatalMemoryError() { FatalMemoryErrorWithText(u"Not enough heap memory to process."); }

void FatalMemoryErrorWithText(std::u16string_view text) {
  os::ShowMessageBox(text, u"Fatal memory error.");
  std::exit(EXIT_FAILURE);
}

void* AllocateOrDie(size_t size) {
  void* const block = size < kLargestObject ? std::malloc(std::max<size_t>(size, 1)) : nullptr;
  RequireAllocation(block);
  return block;
}

void* AllocateArrayOrDie(int64_t count, size_t elementSize) {
  size_t size = 0;
  return AllocateOrDie(__builtin_mul_overflow(count, elementSize, &size) ? kLargestObject : size);
}

void ProvokeOutOfMemory(double selector) {
  constexpr int64_t kAbsurdSide = 0x3FFFFFFFFFFFFFFF;
  if (selector == 0.0)
    std::free(AllocateOrDie(kLargestObject));
  else if (selector == 1.0)
    core::FreeObject(core::AllocateImage(kAbsurdSide, kAbsurdSide, core::SampleType::UInt8));
}

}  // namespace qvl::cal
