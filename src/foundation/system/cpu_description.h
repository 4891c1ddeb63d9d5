#pragma once

#include <cstdint>

#include "platform/core/processor.h"

namespace qvl::cal {

enum class CpuVendor : int64_t { Other = 0, Intel = 1, Amd = 2 };

struct CpuDescription {
  CpuVendor vendor = CpuVendor::Other;
  int64_t family = 0;
  int64_t model = 0;
  int64_t stepping = 0;
  int64_t features = 0;
};

CpuDescription DescribeCpu(const core::ProcessorInformation& processor);

// This machine's. It is filled on first use, and no thread sees it before it is complete.
const CpuDescription& GetCpuInformation();

// Whether the processor has vectors of 16 bytes.
inline bool HasCpuFeature16(const CpuDescription& cpu = GetCpuInformation()) {
  return (cpu.features & core::ProcessorInformation::kByteVectors) != 0;
}

}  // namespace qvl::cal
