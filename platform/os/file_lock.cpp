/*
 * Holds exclusive flock locks on files and builds named mutexes from them, with one file for each
 * name in the registry's runtime folder.
 */
#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/os/file.h"
#include "platform/os/registry_folders.h"

namespace qvl::os {
namespace {

// Distinct names give distinct file names, and none of them leaves its folder.
std::string EscapeFileName(std::u16string_view name) {
  // The percent sign is not in this list, so it is escaped too and names stay distinct: "a/b"
  // becomes a%47%b, and "%" becomes %37%.
  constexpr std::u16string_view kPlain = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  std::string escaped;
  for (const char16_t character : name) {
    if (kPlain.find(character) != std::u16string_view::npos)
      escaped += static_cast<char>(character);
    else
      escaped += '%' + std::to_string(character) + '%';
  }
  return escaped;
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::filesystem::path& file) {
  std::error_code seenByOpen;
  std::filesystem::create_directories(file.parent_path(), seenByOpen);
  const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kNewFilePermissions);
  if (descriptor < 0)
    return std::nullopt;

  // From here on the lock owns the descriptor, so the early return below closes it.
  FileLock lock(descriptor);
  while (flock(descriptor, LOCK_EX) != 0) {
    if (errno != EINTR)
      return std::nullopt;
  }
  return lock;
}

FileLock::~FileLock() {
  if (descriptor_ == kNoDescriptor)
    return;
  flock(descriptor_, LOCK_UN);  // Closing alone would leave the lock with a child forked meanwhile.
  close(descriptor_);
}

std::shared_ptr<const FileLock> AcquireNamedMutex(std::u16string_view name) {
  // A second flock through another descriptor would make the thread wait for itself, so it shares
  // the lock it already holds. The weak pointers do not prolong a lock: it ends with the last
  // result.
  thread_local std::map<std::filesystem::path, std::weak_ptr<const FileLock>> heldByThisThread;
  const std::filesystem::path file = RuntimeRegistryFolder() / (EscapeFileName(name) + ".mutex");
  if (std::shared_ptr held = heldByThisThread[file].lock())
    return held;

  std::optional lock = FileLock::Acquire(file);
  if (!lock)
    return nullptr;
  auto held = std::make_shared<const FileLock>(std::move(*lock));
  heldByThisThread[file] = held;
  return held;
}

}  // namespace qvl::os
