/*
 * Stores an exchange stream in a file. The constructor opens the file and has the base class
 * handle the header, after which the base class transfers items through ReadAt and WriteAt. A new
 * file is written under a scratch path, and Close puts it in place only when no error has
 * occurred.
 */
#include "persist/stream/file_stream.h"

#include "foundation/exceptions.h"

namespace qvl::cal {

CFileExchangeStream::CFileExchangeStream(const std::filesystem::path& path, StreamAccessMode mode,
                                         const StreamFormat& format)
    : CExchangeStream(mode, format) {
  if (!OpenStreamFile(path)) {
    SetError(StreamError::CannotOpen);
    return;
  }
  const bool reads = Resolve(StreamDirection::OwnMode) == StreamDirection::Read;
  Open(reads ? std::optional(file_->size()) : std::nullopt, StreamError::CannotOpen);
  // The header is read within the old size; items appended afterwards must be able to pass it.
  if (mode == StreamAccessMode::Update)
    RemoveLimit();
}

CFileExchangeStream::CFileExchangeStream(StreamAccessMode mode, const StreamFormat& format)
    : CExchangeStream(mode, format) {
  // No file is opened and no header handled here, and transfers fail while file_ is empty.
  RemoveLimit();
}

CFileExchangeStream::~CFileExchangeStream() {
  // What an exception cut short must not replace a complete file.
  if (!replacement_ || std::uncaught_exceptions() == exceptionsAtStart_)
    Close();
}

const CReportableException& CFileExchangeStream::GetOpenError() const {
  return xGeneric::kStatic<xGeneric::CFileErrorOrInvalidStream>;
}

bool CFileExchangeStream::Close() {
  if (file_) {
    Finish();
    // Finish comes first, as it still writes to the file, and the file is closed before the
    // commit. An error in either keeps the replacement from being committed.
    if (!file_->Close() || (replacement_ && !failed() && !replacement_->Commit()))
      SetError(StreamError::TransferFailed);
    // With file_ empty, a second Close, such as the destructor's, only reports the result.
    file_.reset();
    replacement_.reset();
  }
  return !failed();
}

bool CFileExchangeStream::OpenStreamFile(const std::filesystem::path& path) {
  switch (mode()) {
    // Sizing needs no file, since Write never reaches WriteAt in this mode.
    case StreamAccessMode::SizeOnly: return true;
    case StreamAccessMode::Read: file_ = os::File::Open(path, os::FileAccess::Read); break;
    case StreamAccessMode::Update: file_ = os::File::Open(path, os::FileAccess::Update); break;
    case StreamAccessMode::Write:
      file_ = os::File::Open(replacement_.emplace(path).scratchPath(), os::FileAccess::Create);
      break;
  }
  return file_.has_value();
}

bool CFileExchangeStream::ReadAt(int64_t offset, void* bytes, int64_t count) {
  return file_ && file_->Read(offset, bytes, count);
}

bool CFileExchangeStream::WriteAt(int64_t offset, const void* bytes, int64_t count) {
  return file_ && file_->Write(offset, bytes, count);
}

}  // namespace qvl::cal
