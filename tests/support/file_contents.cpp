/*
 * Reads, writes and counts files for tests, and makes writes fail on demand by lowering this
 * process's file size limit.
 */
#include "support/file_contents.h"

#include <csignal>
#include <fstream>
#include <iterator>

namespace qvl::test {

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> contents) {
  std::ofstream file;
  // Set before the open, so that a failure to open throws just as a failed write or close does.
  file.exceptions(std::ios::failbit | std::ios::badbit);
  file.open(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(contents.data()), std::ssize(contents));
  file.close();
}

int64_t CountFiles(const std::filesystem::path& folder) {
  return std::distance(std::filesystem::directory_iterator(folder), {});
}

// With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
// process. Only the soft limit drops, so the destructor may raise it again.
FullDisk::FullDisk(int64_t bytesThatFit) : earlierHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
  getrlimit(RLIMIT_FSIZE, &earlierLimit_);
  const rlimit limit = {static_cast<rlim_t>(bytesThatFit), earlierLimit_.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk() {
  setrlimit(RLIMIT_FSIZE, &earlierLimit_);
  std::signal(SIGXFSZ, earlierHandler_);
}

}  // namespace qvl::test
