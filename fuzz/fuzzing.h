/*
 * Aborts on a failed check, which libFuzzer reports as a crash, and gives in-memory input a path
 * to open.
 */
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace qvl::fuzz {

inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "Expected: %s\n", what);
    std::abort();
  }
}

// An input under a file name, without a disk behind it.
class InputFile {
 public:
  explicit InputFile(std::span<const uint8_t> contents)
      : descriptor_(memfd_create("input", MFD_CLOEXEC)),
        path_("/proc/self/fd/" + std::to_string(descriptor_)) {
    // Also catches a failed memfd_create: a write to descriptor -1 returns -1, which equals no
    // size.
    Require(write(descriptor_, contents.data(), contents.size()) == std::ssize(contents), "a stored input");
  }
  ~InputFile() { close(descriptor_); }
  // A copy would close the same descriptor twice.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const char* path() const { return path_.c_str(); }

 private:
  // Must stay declared before path_, whose initializer reads it.
  int descriptor_;
  std::string path_;
};

}  // namespace qvl::fuzz
