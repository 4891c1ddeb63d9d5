#include "platform/os/file_system.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/os/find_file.h"

namespace qvl::os {
namespace {

namespace fs = std::filesystem;

bool RemoveEntry(FindFileIterator& entry, bool force) {
  if (entry.IsDirectory())
    return (!force || entry.ClearReadOnly()) && RemoveDirectoryTree(entry.CurrentPath(), force);
  return (force || !entry.IsReadOnly()) && unlink(entry.CurrentPath().c_str()) == 0;
}

}  // namespace

bool DirectoryExists(const fs::path& path) {
  std::error_code absent;
  return fs::is_directory(path, absent);
}

bool FileExists(const fs::path& path) {
  std::error_code absent;
  const fs::file_status status = fs::status(path, absent);
  return fs::exists(status) && !fs::is_directory(status);
}

bool IsUrlName(const char16_t* name) {
  constexpr std::array kSchemes = {u"ftp://", u"ftps://", u"http://", u"https://"};
  return name && std::ranges::any_of(kSchemes, [&](const char16_t* scheme) {
           return std::u16string_view(name).starts_with(scheme);
         });
}

fs::path WithoutTrailingSeparators(const fs::path& path) {
  return path.native().substr(0, path.native().find_last_not_of(fs::path::preferred_separator) + 1);
}

bool RemoveDirectoryTree(const fs::path& path, bool force) {
  // With a trailing separator, a link would be taken for its target.
  const fs::path directory = WithoutTrailingSeparators(path);
  if (!DirectoryExists(directory))
    return false;
  if (std::error_code notALink; fs::is_symlink(directory, notALink))
    return unlink(directory.c_str()) == 0;

  FindFileIterator entry;
  for (bool found = entry.FindFirst(directory / "*"); found; found = entry.FindNext()) {
    if (!entry.IsSkippedEntry() && !RemoveEntry(entry, force))
      return false;
  }
  return entry.LastErrorIsNoMoreFiles() && rmdir(directory.c_str()) == 0;
}

}  // namespace qvl::os
