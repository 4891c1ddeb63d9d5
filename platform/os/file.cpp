/*
 * Does positioned transfers on a stdio stream, tracking position and size itself so that Position
 * can skip needless seeks. A failed transfer resets lastTransfer_, which forces a seek before the
 * next one.
 */
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qvl::os {
namespace {

int OpenFlags(FileAccess access) {
  switch (access) {
    case FileAccess::Read: return O_RDONLY;
    case FileAccess::Update: return O_RDWR;
    case FileAccess::Create: break;
  }
  return O_RDWR | O_CREAT | O_TRUNC;
}

}  // namespace

std::optional<File> File::Open(const std::filesystem::path& path, FileAccess access) {
  const int descriptor = open(path.c_str(), OpenFlags(access) | O_CLOEXEC | O_NONBLOCK, kNewFilePermissions);
  if (descriptor < 0)
    return std::nullopt;

  struct stat status = {};
  // O_NONBLOCK lets a pipe opened for reading get this far without waiting, to be turned down
  // here.
  if (fstat(descriptor, &status) == 0 && (S_ISREG(status.st_mode) || access == FileAccess::Create)) {
    if (std::FILE* handle = fdopen(descriptor, access == FileAccess::Read ? "rb" : "r+b"))
      return File(handle, status.st_size);
  }
  // Reached when no stream has taken the descriptor over; otherwise fclose closes it.
  close(descriptor);
  return std::nullopt;
}

bool File::Read(int64_t offset, void* bytes, int64_t count) {
  // Subtracting avoids an overflow of offset + count. With a size of 100, 10 bytes at 90 pass and
  // 11 fail.
  if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset)
    return false;
  if (count == 0)
    return true;
  if (!Position(offset, LastTransfer::Read) || std::fread(bytes, count, 1, handle_.get()) != 1) {
    lastTransfer_ = LastTransfer::None;
    return false;
  }
  position_ += count;
  return true;
}

bool File::Write(int64_t offset, const void* bytes, int64_t count) {
  if (count == 0)
    return true;
  if (count < 0 || !Position(offset, LastTransfer::Write) ||
      std::fwrite(bytes, count, 1, handle_.get()) != 1) {
    lastTransfer_ = LastTransfer::None;
    writeFailed_ = true;
    return false;
  }
  position_ += count;
  size_ = std::max(size_, position_);
  return true;
}

bool File::Close() {
  if (!handle_)
    return false;
  const bool flushed = std::fflush(handle_.get()) == 0 && std::ferror(handle_.get()) == 0;
  // The pointer is released first, so the destructor cannot close the stream again.
  const bool closed = std::fclose(handle_.release()) == 0;
  // An earlier failed write still counts, even if this flush succeeds.
  return flushed && closed && !writeFailed_;
}

// A seek empties the buffer, so sequential transfers do without; C asks for one between a read and a write.
bool File::Position(int64_t offset, LastTransfer transfer) {
  if (!handle_)
    return false;
  if ((offset != position_ || transfer != lastTransfer_) && fseeko(handle_.get(), offset, SEEK_SET) != 0)
    return false;
  position_ = offset;
  lastTransfer_ = transfer;
  return true;
}

}  // namespace qvl::os
