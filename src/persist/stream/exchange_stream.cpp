// The container's bookkeeping and its bounded transfers. The header is in stream_header.cpp.
#include "persist/stream/exchange_stream.h"

#include <bit>

#include "foundation/exceptions.h"
#include "persist/stream/stream_layout.h"
#include "platform/core/application.h"

namespace qvl::cal {

static_assert(std::endian::native == std::endian::little, "Values are stored as they lie in memory.");

CExchangeStream::CExchangeStream(StreamAccessMode mode, const StreamFormat& format)
    : mode_(mode), typeName_(format.typeName), givenLegacyName_(format.legacyName) {
  SetLayoutFromVersion(format.version);
  SetStreamVersion(format.version);
}

bool CExchangeStream::isLegacy() const { return libraryVersion_ == kLegacyLibraryVersion; }

void CExchangeStream::SetError(StreamError error) {
  if (!failed())
    error_ = error;
}

// The default means the current version; anything below the first recorded version is kept as the
// oldest one.
void CExchangeStream::SetStreamVersion(double version) {
  if (version == Q_DEFAULT)
    version_ = kCurrentStreamVersion;
  else
    version_ = version >= kFirstRecordedVersion ? version : kOldestStreamVersion;
}

void CExchangeStream::SetLayoutFromVersion(double version) {
  // The default here means the library's own version, not the current stream version that
  // SetStreamVersion takes. Version 8 gives 4-byte fields, and 9 gives 8-byte ones.
  has32BitLayout_ = (version == Q_DEFAULT ? core::kLibraryVersion : version) < kStreamVersion9;
}

int64_t CExchangeStream::GetStreamSize() const {
  // The added tag is the end tag, which nextItemOffset_ does not count.
  return mode_ == StreamAccessMode::Read ? recordedSize_ : nextItemOffset_ + kTagSize;
}

const CReportableException* CExchangeStream::GetErrorObject() const {
  switch (error_) {
    case StreamError::None: return nullptr;
    case StreamError::CannotOpen:
    case StreamError::TransferFailed: return &GetOpenError();
    case StreamError::WrongType: return &xGeneric::kStatic<xGeneric::CWrongStreamType>;
    case StreamError::NoMemory: return &xGeneric::kStatic<xGeneric::CNoMemory>;
    case StreamError::BadLength: break;
  }
  return &xGeneric::kStatic<xGeneric::CCorruptStream>;
}

StreamDirection CExchangeStream::Resolve(StreamDirection direction) const {
  // An explicit direction overrides the mode. A SizeOnly stream told to write still stores
  // nothing, because Write checks the mode itself.
  if (direction != StreamDirection::OwnMode)
    return direction;
  if (IsReading())
    return StreamDirection::Read;
  return mode_ == StreamAccessMode::Write ? StreamDirection::Write : StreamDirection::SizeOnly;
}

bool CExchangeStream::WriteItem(StreamTag tag, std::initializer_list<int64_t> fields, const void* bytes,
                                int64_t byteCount, StreamDirection direction) {
  // The length leaves out its own field. In the 64-bit layout, two fields and 10 bytes give 2 * 8
  // + 10 = 26; the item is registered with 34, and the next one starts 38 bytes on, tag included.
  const int64_t length = std::ssize(fields) * fieldWidth() + byteCount;
  // A reader takes the fields of the 32-bit layout as signed, the total size among them.
  if (has32BitLayout_ && GetStreamSize() + kTagSize + fieldWidth() + length > INT32_MAX)
    SetError(StreamError::BadLength);

  if (Resolve(direction) == StreamDirection::Write && BeginItem(tag)) {
    // Results need no check here: after a failure the later writes do nothing, and the item is not
    // registered.
    WriteField(length);
    for (const int64_t field : fields)
      WriteField(field);
    Write(bytes, byteCount);
  }
  if (!failed())
    RegisterItem(tag, fieldWidth() + length);
  return !failed();
}

bool CExchangeStream::BeginItem(StreamTag tag) {
  position_ = nextItemOffset_;
  return Write(&tag.value, kTagSize);
}

bool CExchangeStream::Write(const void* bytes, int64_t count) {
  const int64_t offset = position_;
  // The offset is saved first because Skip moves the position. When only sizing, that move is all
  // that happens.
  if (Skip(count) && count > 0 && mode_ != StreamAccessMode::SizeOnly && !WriteAt(offset, bytes, count))
    SetError(StreamError::TransferFailed);
  return !failed();
}

std::optional<int64_t> CExchangeStream::FindItem(StreamTag tag) {
  if (failed())
    return std::nullopt;
  const auto item = itemOffsets_.find(tag.value);
  if (item == itemOffsets_.end()) {
    // A missing tag is no error: the result is empty, but failed() stays false, so callers can
    // tell it from a broken stream.
    position_ = nextItemOffset_;
    return std::nullopt;
  }
  position_ = item->second + kTagSize;
  const std::optional<int64_t> length = ReadField();
  // Checked when the index was built, but a file may have changed since.
  if (length && (*length < 0 || *length > nextItemOffset_ - position_))
    SetError(StreamError::BadLength);
  return failed() ? std::nullopt : length;
}

std::optional<int64_t> CExchangeStream::ReadField() {
  int32_t narrow = 0;
  int64_t wide = 0;
  if (!(has32BitLayout_ ? Read(&narrow, sizeof narrow) : Read(&wide, sizeof wide)))
    return std::nullopt;
  // The narrow value is sign-extended, so a stored FF FF FF FF reads as -1 and fails the length
  // checks.
  return has32BitLayout_ ? narrow : wide;
}

bool CExchangeStream::Read(void* bytes, int64_t count) {
  const int64_t offset = position_;
  if (Skip(count) && count > 0 && !ReadAt(offset, bytes, count))
    SetError(StreamError::TransferFailed);
  return !failed();
}

bool CExchangeStream::Skip(int64_t count) {
  // Comparing with the room left avoids the overflow that adding a huge count to the position
  // could cause. On failure the position stays where it was.
  if (count < 0 || count > limit_ - position_)
    SetError(StreamError::TransferFailed);
  if (failed())
    return false;
  position_ += count;
  return true;
}

void CExchangeStream::RegisterItem(StreamTag tag, int64_t size) {
  // The first item of a tag wins. A later duplicate is neither listed nor found, but its bytes
  // still count, or every following offset would be wrong.
  if (itemOffsets_.try_emplace(tag.value, nextItemOffset_).second)
    entries_.push_back({tag, size});
  nextItemOffset_ += kTagSize + size;
}

}  // namespace qvl::cal
