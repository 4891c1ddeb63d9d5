#pragma once

#include <filesystem>

namespace qvl::os {

// Replaces a file so that a failure at any moment leaves the earlier one: the caller writes and closes a
// scratch file beside it, and Commit renames that over it. Without a Commit the scratch file is removed.
//
// A symbolic link is followed to its target, whose permissions are kept. A device or a pipe cannot be
// replaced, so its scratch path is the target itself.
class FileReplacement {
 public:
  explicit FileReplacement(const std::filesystem::path& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Empty when the target may not be written, or no file can be made beside it.
  const std::filesystem::path& scratchPath() const { return scratch_; }

  bool Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path scratch_;
};

}  // namespace qvl::os
