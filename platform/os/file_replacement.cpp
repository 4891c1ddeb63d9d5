#include "platform/os/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <tuple>

#include "platform/os/file.h"

namespace qvl::os {
namespace {

namespace fs = std::filesystem;

constexpr int kMaximumLinkDepth = 40;
constexpr int kMaximumNameAttempts = 1000;
constexpr mode_t kOwnerOnly = 0600;
constexpr mode_t kPermissionBits = 07777;

// Unlike fs::canonical, this also follows a link whose target is yet to be created. Empty for a cycle.
fs::path FollowLinks(fs::path path) {
  for (int depth = 0; depth < kMaximumLinkDepth; ++depth) {
    std::error_code notALink;
    const fs::path next = fs::read_symlink(path, notALink);
    if (notALink)
      return path;
    path = path.parent_path() / next;
  }
  return {};
}

fs::path CreateScratchFile(const fs::path& folder, mode_t permissions) {
  static std::atomic<unsigned> serial = 0;
  for (int attempt = 0; attempt < kMaximumNameAttempts; ++attempt) {
    fs::path path = folder / (".qvl-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp");
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (descriptor >= 0) {
      close(descriptor);
      return path;
    }
    if (errno != EEXIST)
      break;
  }
  return {};
}

bool InheritPermissions(int descriptor, const fs::path& earlier) {
  struct stat status = {};
  if (stat(earlier.c_str(), &status) != 0)
    return true;
  // Only a privileged process may give a file away; the others keep at least the group where they can.
  if (fchown(descriptor, status.st_uid, status.st_gid) != 0)
    std::ignore = fchown(descriptor, static_cast<uid_t>(-1), status.st_gid);
  // Some file systems, such as FAT, have no permissions to set.
  return fchmod(descriptor, status.st_mode & kPermissionBits) == 0 || errno == EPERM || errno == ENOTSUP;
}

// Makes the rename itself last through a power cut, where the file system can.
void SyncFolder(const fs::path& folder) {
  const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

}  // namespace

FileReplacement::FileReplacement(const fs::path& target) {
  struct stat status = {};
  const bool exists = stat(target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    target_ = scratch_ = target;
    return;
  }
  target_ = FollowLinks(target);
  // A rename would get round the earlier file's write protection.
  if (!target_.has_filename() || (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0))
    return;
  scratch_ = CreateScratchFile(target_.parent_path(), exists ? kOwnerOnly : kNewFilePermissions);
}

FileReplacement::~FileReplacement() {
  if (!scratch_.empty() && scratch_ != target_)
    unlink(scratch_.c_str());
}

bool FileReplacement::Commit() {
  if (scratch_.empty())
    return false;
  if (scratch_ == target_)
    return true;

  const int descriptor = open(scratch_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0)
    return false;
  const bool stored = InheritPermissions(descriptor, target_) && fsync(descriptor) == 0;
  if (close(descriptor) != 0 || !stored || std::rename(scratch_.c_str(), target_.c_str()) != 0)
    return false;
  scratch_.clear();
  SyncFolder(target_.parent_path());
  return true;
}

}  // namespace qvl::os
