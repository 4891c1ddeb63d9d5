#pragma once

#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qvl::os {

// Walks the entries of one directory whose names match a pattern, "." and ".." included. An entry that is a
// link is described as itself, not as its target.
class FindFileIterator {
 public:
  // The last part of the pattern may hold the wildcards * and ?. Trailing backslashes, and then trailing
  // separators, are ignored.
  bool FindFirst(const std::filesystem::path& pattern);
  bool FindNext();
  void Close();

  // Tells the regular end of a search from a failure.
  bool LastErrorIsNoMoreFiles() const { return noMoreFiles_; }

  // The pattern up to and including its last separator.
  const std::string& DirectoryPrefix() const { return prefix_; }

  // Both are empty when there is no current entry.
  const std::string& EntryName() const { return entry_.name; }
  std::filesystem::path CurrentPath() const { return entry_.name.empty() ? "" : prefix_ + entry_.name; }

  // The directory itself, and every name that holds "..", "\." or ".\", which a path could read as a step
  // out of the directory: a removal of the tree leaves them, and so fails.
  bool IsSkippedEntry() const;
  bool IsHidden() const { return entry_.name.starts_with('.') && entry_.name != "." && entry_.name != ".."; }
  bool IsDirectory() const;
  bool IsLink() const;
  bool IsReadOnly() const;
  int64_t FileSize() const { return entry_.size; }

  // In seconds since 1970. Where the file system keeps no creation time, the last write stands in for it.
  int64_t CreationTime() const { return entry_.created; }
  int64_t LastAccessTime() const { return entry_.accessed; }
  int64_t LastWriteTime() const { return entry_.written; }

  // True as well when the entry was not read-only.
  bool ClearReadOnly();

 private:
  struct Entry {
    std::string name;
    unsigned mode = 0;
    int64_t size = 0, created = 0, accessed = 0, written = 0;
  };
  struct Closer {
    void operator()(DIR* directory) const { closedir(directory); }
  };

  bool Describe(const char* name);

  std::unique_ptr<DIR, Closer> directory_;
  std::string prefix_;
  std::string namePattern_;
  Entry entry_;
  bool noMoreFiles_ = false;
};

}  // namespace qvl::os
