#include "persist/stream/memory_stream.h"

#include <cstring>

#include "foundation/exceptions.h"
#include "platform/os/file.h"

namespace qvl::cal {
namespace {

std::optional<std::vector<std::byte>> ReadWholeFile(const std::filesystem::path& path) {
  std::optional<os::File> file = os::File::Open(path, os::FileAccess::Read);
  if (!file)
    return std::nullopt;
  std::vector<std::byte> contents(file->size());
  if (!file->Read(0, contents.data(), file->size()))
    return std::nullopt;
  return contents;
}

}  // namespace

CMemoryExchangeStream::CMemoryExchangeStream(void* block, std::optional<int64_t> blockSize,
                                             StreamAccessMode mode, const StreamFormat& format)
    : CExchangeStream(mode, format) {
  if (mode == StreamAccessMode::SizeOnly) {
    blockSize.reset();
  } else {
    readable_ = static_cast<const std::byte*>(block);
    writable_ = mode == StreamAccessMode::Read ? nullptr : static_cast<std::byte*>(block);
  }
  Open(blockSize, StreamError::TransferFailed);
}

CMemoryExchangeStream::CMemoryExchangeStream(const void* block, std::optional<int64_t> blockSize,
                                             const StreamFormat& format)
    : CExchangeStream(StreamAccessMode::Read, format), readable_(static_cast<const std::byte*>(block)) {
  Open(blockSize, StreamError::TransferFailed);
}

CMemoryExchangeStream::CMemoryExchangeStream(std::optional<std::vector<std::byte>> contents,
                                             const StreamFormat& format)
    : CExchangeStream(StreamAccessMode::Read, format) {
  if (!contents) {
    SetError(StreamError::CannotOpen);
    return;
  }
  ownedBlock_ = std::move(*contents);
  readable_ = ownedBlock_.data();
  Open(std::ssize(ownedBlock_), StreamError::TransferFailed);
}

CMemoryExchangeStream::~CMemoryExchangeStream() { Finish(); }

CMemoryExchangeStream CMemoryExchangeStream::LoadFileIntoMemoryStream(const std::filesystem::path& path,
                                                                      const StreamFormat& format) {
  return CMemoryExchangeStream(ReadWholeFile(path), format);
}

const CReportableException& CMemoryExchangeStream::GetOpenError() const {
  return xGeneric::kStatic<xGeneric::CInvalidStream>;
}

const std::byte* CMemoryExchangeStream::GetCursor() const {
  return readable_ ? readable_ + position() : nullptr;
}

bool CMemoryExchangeStream::Close() {
  Finish();
  return !failed();
}

bool CMemoryExchangeStream::ReadAt(int64_t offset, void* bytes, int64_t count) {
  if (readable_ == nullptr)
    return false;
  std::memcpy(bytes, readable_ + offset, count);
  return true;
}

bool CMemoryExchangeStream::WriteAt(int64_t offset, const void* bytes, int64_t count) {
  if (writable_ == nullptr)
    return false;
  std::memcpy(writable_ + offset, bytes, count);
  return true;
}

}  // namespace qvl::cal
