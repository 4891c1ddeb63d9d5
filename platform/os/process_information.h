#pragma once

#include <cstdint>
#include <string>

namespace qvl::os {

// What the system does not tell stays empty or 0.
struct ProcessInformation {
  int64_t processId = 0;
  std::u16string directory;  // of the executable, with its trailing separator
  std::u16string fileName;
  std::u16string arguments;  // without the program, joined by blanks; quoted where empty or holding a blank
  int64_t startTime = 0;     // in seconds since 1970
};

ProcessInformation GetProcessInformation();

}  // namespace qvl::os
