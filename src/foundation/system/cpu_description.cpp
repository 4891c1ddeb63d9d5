#include "foundation/system/cpu_description.h"

#include <strings.h>

namespace qvl::cal {

CpuDescription DescribeCpu(const core::ProcessorInformation& processor) {
  const auto isVendor = [&](const char* name) { return strcasecmp(processor.vendor.c_str(), name) == 0; };
  return {.vendor = isVendor("GenuineIntel")   ? CpuVendor::Intel
                    : isVendor("AuthenticAMD") ? CpuVendor::Amd
                                               : CpuVendor::Other,
          .family = processor.family,
          .model = processor.model,
          .stepping = processor.stepping,
          .features = processor.features};
}

const CpuDescription& GetCpuInformation() {
  static const CpuDescription description = DescribeCpu(core::GetProcessorInformation());
  return description;
}

}  // namespace qvl::cal
