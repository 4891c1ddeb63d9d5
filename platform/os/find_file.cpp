#include "platform/os/find_file.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/os/file_system.h"

namespace qvl::os {
namespace {

// fnmatch knows more special characters than the two wildcards.
std::string EscapeForMatching(const std::string& pattern) {
  std::string escaped;
  for (const char character : pattern) {
    if (character == '[' || character == '\\')
      escaped += '\\';
    escaped += character;
  }
  return escaped;
}

}  // namespace

bool FindFileIterator::FindFirst(const std::filesystem::path& pattern) {
  Close();
  std::string withoutBackslashes = pattern.native();
  withoutBackslashes.erase(withoutBackslashes.find_last_not_of('\\') + 1);
  const std::filesystem::path trimmed = WithoutTrailingSeparators(withoutBackslashes);
  const std::string name = trimmed.filename();
  if (name.empty())
    return false;
  prefix_ = trimmed.native().substr(0, trimmed.native().size() - name.size());
  namePattern_ = EscapeForMatching(name);
  directory_.reset(opendir(prefix_.empty() ? "." : prefix_.c_str()));
  return FindNext();
}

bool FindFileIterator::FindNext() {
  entry_ = {};
  while (directory_) {
    errno = 0;
    const dirent* candidate = readdir(directory_.get());
    if (!candidate) {
      noMoreFiles_ = errno == 0;
      break;
    }
    if (fnmatch(namePattern_.c_str(), candidate->d_name, 0) != 0)
      continue;
    if (Describe(candidate->d_name))
      return true;
    if (errno != ENOENT)  // An entry that was removed meanwhile is no failure.
      break;
  }
  return false;
}

void FindFileIterator::Close() { *this = FindFileIterator(); }

bool FindFileIterator::IsSkippedEntry() const {
  const auto holds = [this](std::string_view part) { return entry_.name.find(part) != std::string::npos; };
  return entry_.name == "." || holds("..") || holds("\\.") || holds(".\\");
}

bool FindFileIterator::IsDirectory() const { return S_ISDIR(entry_.mode); }
bool FindFileIterator::IsLink() const { return S_ISLNK(entry_.mode); }
bool FindFileIterator::IsReadOnly() const { return !entry_.name.empty() && (entry_.mode & S_IWUSR) == 0; }

bool FindFileIterator::ClearReadOnly() {
  if (!IsReadOnly())
    return true;
  if (fchmodat(dirfd(directory_.get()), entry_.name.c_str(), (entry_.mode | S_IWUSR) & ALLPERMS, 0) != 0)
    return false;
  entry_.mode |= S_IWUSR;
  return true;
}

bool FindFileIterator::Describe(const char* name) {
  struct statx status = {};
  if (statx(dirfd(directory_.get()), name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) !=
      0)
    return false;
  entry_ = {.name = name,
            .mode = status.stx_mode,
            .size = static_cast<int64_t>(status.stx_size),
            .created = ((status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_mtime).tv_sec,
            .accessed = status.stx_atime.tv_sec,
            .written = status.stx_mtime.tv_sec};
  return true;
}

}  // namespace qvl::os
