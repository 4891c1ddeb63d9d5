#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace qvl::os {

// Excludes other threads and other processes while it lives. It is not recursive, and the system releases it
// when its process dies.
class FileLock {
 public:
  // Waits without a time limit. Creates the file and its folders; nothing when that is not possible.
  static std::optional<FileLock> Acquire(const std::filesystem::path& file);

  FileLock(FileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, kNoDescriptor)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~FileLock();

 private:
  static constexpr int kNoDescriptor = -1;

  explicit FileLock(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

// The mutex of that name among the processes that share the registry's runtime folder, held while the
// result lives; null on failure. A thread may acquire a mutex that it already holds.
std::shared_ptr<const FileLock> AcquireNamedMutex(std::u16string_view name);

}  // namespace qvl::os
