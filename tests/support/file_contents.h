#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qvl::test {

using Bytes = std::vector<uint8_t>;

// Empty for a missing file.
Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> contents);

int64_t CountFiles(const std::filesystem::path& folder);

// While it lives, the disk seems full to every file of this process that grows beyond the given size.
class FullDisk {
 public:
  explicit FullDisk(int64_t bytesThatFit);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit earlierLimit_;
  void (*earlierHandler_)(int);
};

}  // namespace qvl::test
