#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace qvl::os {

inline constexpr mode_t kNewFilePermissions = 0666;  // less the umask

enum class FileAccess {
  Read,    // an existing regular file
  Update,  // an existing regular file, read and written in place
  Create,  // a new or emptied file, read and written
};

// A buffered binary file whose transfers are positioned, and either complete or failed.
class File {
 public:
  // Never waits for the other end of a pipe.
  static std::optional<File> Open(const std::filesystem::path& path, FileAccess access);

  int64_t size() const { return size_; }

  bool Read(int64_t offset, void* bytes, int64_t count);
  bool Write(int64_t offset, const void* bytes, int64_t count);

  // True when everything written has reached the system. The file is unusable afterwards.
  bool Close();

 private:
  enum class LastTransfer { None, Read, Write };
  struct Closer {
    void operator()(std::FILE* handle) const { std::fclose(handle); }
  };

  File(std::FILE* handle, int64_t size) : handle_(handle), size_(size) {}
  bool Position(int64_t offset, LastTransfer transfer);

  std::unique_ptr<std::FILE, Closer> handle_;
  int64_t size_;
  int64_t position_ = 0;
  LastTransfer lastTransfer_ = LastTransfer::None;
  bool writeFailed_ = false;
};

}  // namespace qvl::os
