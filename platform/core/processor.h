#pragma once

#include <qvl/qvl.h>

#include <cstdint>
#include <string>

namespace qvl::core {

struct ProcessorInformation {
  static constexpr int64_t kByteVectors = 16;  // a feature: vectors of at least 16 bytes

  std::string vendor;  // such as "GenuineIntel"; empty where the processor does not tell
  int64_t family = 0;
  int64_t model = 0;
  int64_t stepping = 0;
  int64_t features = 0;
  int64_t cacheSizeKiB = 0;  // of the last level
  int64_t cores = 1;         // that this process may run on
};

QVL_API const ProcessorInformation& GetProcessorInformation();

}  // namespace qvl::core
