/*
 * Gathers the processor's identity, vector support, cache size and usable cores once, on the first
 * request, and returns the same object from then on.
 */
#include "platform/core/processor.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <thread>

#ifdef __x86_64__
#include <cpuid.h>
#endif

#include "platform/core/process_wide.h"

namespace qvl::core {
namespace {

#ifdef __x86_64__
void ReadIdentity(ProcessorInformation& processor) {
  unsigned signature = 0, unused = 0;
  std::array<unsigned, 3> vendor{};
  // The vendor's name is spread over EBX, EDX and ECX in that order, hence the swapped last two.
  __get_cpuid(0, &unused, &vendor[0], &vendor[2], &vendor[1]);
  __get_cpuid(1, &signature, &unused, &unused, &unused);
  processor.vendor.assign(reinterpret_cast<const char*>(vendor.data()), sizeof vendor);

  // From the lowest nibble up: stepping, model, family, type, extended model, and a byte of extended family.
  const auto nibble = [&](int index) { return (signature >> (4 * index)) & 0xF; };
  // The extended fields count only for certain families. Signature 0x906EA gives family 6, model
  // 0x9E and stepping 10; 0xA20F10 gives family 15 + 10 = 25 and model 0x21.
  constexpr unsigned kFamilyWithExtendedModel = 6, kExtendedFamily = 15;
  processor.stepping = nibble(0);
  processor.model = nibble(1) + (nibble(2) >= kFamilyWithExtendedModel ? nibble(4) << 4 : 0);
  processor.family = nibble(2) + (nibble(2) == kExtendedFamily ? nibble(5) + (nibble(6) << 4) : 0);
}
#else
void ReadIdentity(ProcessorInformation&) {}
#endif

int64_t CountCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return CPU_COUNT(&allowed);
  // The standard library may answer 0 when it cannot tell.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

struct ThisProcessor : ProcessorInformation {
  ThisProcessor() {
    ReadIdentity(*this);
#if defined(__SSE2__) || defined(__ARM_NEON)
    features |= kByteVectors;
#endif
    // sysconf may return 0 or -1 for a level it does not know; the level 2 size or 0 then wins.
    cacheSizeKiB = std::max({sysconf(_SC_LEVEL3_CACHE_SIZE), sysconf(_SC_LEVEL2_CACHE_SIZE), 0L}) / 1024;
    cores = CountCores();
  }
};

}  // namespace

const ProcessorInformation& GetProcessorInformation() { return ProcessWide<ThisProcessor>(); }

}  // namespace qvl::core
