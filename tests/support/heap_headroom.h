// Lets a test run out of memory where it chooses, by capping how much data the process may add.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace qvl::test {

// A sanitizer ends the process where an allocation fails.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
inline constexpr bool kCanRunOutOfMemory = false;
#else
inline constexpr bool kCanRunOutOfMemory = true;
#endif

// While it lives, no allocation that would take the process's data more than `bytes` beyond what it holds
// now succeeds; smaller ones still come from what the heap has at hand.
class HeapHeadroom {
 public:
  explicit HeapHeadroom(rlim_t bytes) {
    getrlimit(RLIMIT_DATA, &earlier_);
    const rlim_t data = DataBytes();
    const rlimit limit = {data == RLIM_INFINITY ? earlier_.rlim_cur : data + bytes, earlier_.rlim_max};
    setrlimit(RLIMIT_DATA, &limit);
  }
  ~HeapHeadroom() { setrlimit(RLIMIT_DATA, &earlier_); }
  HeapHeadroom(const HeapHeadroom&) = delete;
  HeapHeadroom& operator=(const HeapHeadroom&) = delete;

 private:
  // What the limit counts: the heap and every private writable mapping.
  static rlim_t DataBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string field; status >> field;) {
      if (field == "VmData:") {
        rlim_t kibibytes = 0;
        status >> kibibytes;
        return kibibytes * 1024;
      }
    }
    return RLIM_INFINITY;
  }

  rlimit earlier_ = {};
};

}  // namespace qvl::test
