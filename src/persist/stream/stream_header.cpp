// Opening and finishing an exchange stream: the layout word, the tag index, the header and the end tag.
#include <limits>

#include "persist/stream/exchange_stream.h"
#include "persist/stream/stream_items.h"
#include "persist/stream/stream_layout.h"
#include "platform/core/application.h"

namespace qvl::cal {
namespace {

using Header = ExchangeStreamHeader;

constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

}  // namespace

void CExchangeStream::Open(std::optional<int64_t> backingSize, StreamError unknownLayoutError) {
  limit_ = backingSize.value_or(kUnbounded);
  libraryVersion_ = core::kLibraryVersion;
  if (!ProcessLayoutWord(unknownLayoutError))
    return;
  if (!IsReading())
    return WriteHeader();
  if (!backingSize)
    BoundByHeader();
  BuildTagIndex();
  ProcessStreamHeader();
}

bool CExchangeStream::ProcessStreamHeader() {
  if (!IsReading())
    return true;
  if (!failed()) {
    if (legacyName_)
      ReadLegacyHeader();
    else
      ReadHeader();
  }
  return !failed();
}

// The word is indexed like an item, with a legacy stream's name for its contents.
bool CExchangeStream::ProcessLayoutWord(StreamError unknownLayoutError) {
  const std::optional<uint32_t> word = IsReading() ? ReadLayoutWord(unknownLayoutError) : WriteLayoutWord();
  if (!word)
    return false;
  has32BitLayout_ = word != kLayoutWord64;
  if (word == kFormatWord) {
    libraryVersion_ = kLegacyLibraryVersion;
    version_ = kOldestStreamVersion;
    if (!TransferLegacyName())
      SetError(StreamError::TransferFailed);
  }
  RegisterItem(*word, position_ - kTagSize);
  return !failed();
}

uint32_t CExchangeStream::WriteLayoutWord() {
  const uint32_t word = givenLegacyName_ ? kFormatWord : has32BitLayout_ ? kLayoutWord32 : kLayoutWord64;
  Write(&word, kTagSize);
  return word;
}

// All legacy words come back as the one that we write.
std::optional<uint32_t> CExchangeStream::ReadLayoutWord(StreamError unknownLayoutError) {
  uint32_t word = 0;
  if (Read(&word, kTagSize) && (word == kLayoutWord32 || word == kLayoutWord64 || IsLegacyLayoutWord(word)))
    return IsLegacyLayoutWord(word) ? kFormatWord : word;
  error_ = unknownLayoutError;
  return std::nullopt;
}

bool CExchangeStream::TransferLegacyName() {
  if (!IsReading()) {
    legacyName_ = givenLegacyName_;
    return legacyName_ && Write(legacyName_->c_str(), std::ssize(*legacyName_) + 1);
  }
  std::string name;
  for (char character = 0; name.size() <= kLongestLegacyName && Read(&character, 1); name += character) {
    if (character == '\0') {
      legacyName_ = std::move(name);
      return !givenLegacyName_ || givenLegacyName_ == legacyName_;
    }
  }
  return false;
}

// Every writer puts the total size first. Only a legacy stream may lack it, and must then be taken on trust.
void CExchangeStream::BoundByHeader() {
  uint32_t tag = 0;
  Read(&tag, kTagSize);
  const bool recorded = StreamTag(tag) == Header::TotalSize && ReadField() == fieldWidth();
  const int64_t totalSize = recorded ? ReadField().value_or(0) : 0;
  if (totalSize > 0)
    limit_ = totalSize;
  else if (!legacyName_)
    SetError(StreamError::CannotOpen);
  position_ = nextItemOffset_;
}

void CExchangeStream::BuildTagIndex() {
  for (uint32_t tag = 0; Read(&tag, kTagSize);) {
    if (IsEndTag(tag)) {
      if (mode_ == StreamAccessMode::Read)  // An update puts its new items in the end tag's place.
        RegisterItem(tag, 0);
      return;
    }
    const std::optional<int64_t> length = ReadField();
    if (length && Skip(*length))
      RegisterItem(tag, fieldWidth() + *length);
  }
}

void CExchangeStream::WriteHeader() {
  WriteInteger(*this, 0, Header::TotalSize);
  WriteInteger(*this, kFormatWord, Header::FormatWord);
  WriteDouble(*this, libraryVersion_, Header::LibraryVersion);
  WriteNarrowString(*this, kMagicText, Header::MagicText);
  WriteDouble(*this, version_, Header::StreamVersion);
  if (typeName_)
    WriteNarrowString(*this, *typeName_, Header::TypeName);
}

void CExchangeStream::ReadHeader() {
  recordedSize_ = ReadInteger(*this, Header::TotalSize).value_or(0);
  // A writer records the size up to the end of its end tag. Any other size is damage: one beyond the end tag
  // has turned some other tag into one and hidden what follows, and one short of it cuts the stream where its
  // own size bounds it, as it must where the block's is unknown.
  const bool valid = recordedSize_ > 0 && recordedSize_ == IndexedSize() &&
                     IsLegacyLayoutWord(ReadInteger(*this, Header::FormatWord).value_or(0)) &&
                     StreamDouble(*this, libraryVersion_, Header::LibraryVersion) &&
                     ReadNarrowString(*this, Header::MagicText) == kMagicText;
  if (!valid) {
    error_ = StreamError::CannotOpen;
    return;
  }

  version_ = ReadDouble(*this, Header::StreamVersion).value_or(kOldestStreamVersion);
  if (std::optional<std::string> storedName = ReadNarrowString(*this, Header::TypeName)) {
    if (!typeName_)
      typeName_ = std::move(storedName);
    else if (typeName_ != storedName)
      SetError(StreamError::WrongType);
  }
  StreamNarrowString(*this, text_, Header::Text);
}

void CExchangeStream::ReadLegacyHeader() {
  const int64_t totalSize = ReadInteger(*this, Header::TotalSize).value_or(0);
  recordedSize_ = totalSize > 0 ? totalSize : IndexedSize();
}

int64_t CExchangeStream::IndexedSize() const { return nextItemOffset_ + (HasItem(kEndTag) ? 0 : kTagSize); }

void CExchangeStream::Finish() {
  if (finished_ || failed() || mode_ == StreamAccessMode::Read || mode_ == StreamAccessMode::SizeOnly)
    return;
  finished_ = true;
  position_ = nextItemOffset_;
  Write(&kEndTag.value, kTagSize);
  // An update records the size that it leaves too, since a reader takes no more of a stream than that.
  PatchTotalSize();
}

void CExchangeStream::PatchTotalSize() {
  const auto item = itemOffsets_.find(StreamTag(Header::TotalSize).value);
  if (item == itemOffsets_.end())
    return;
  position_ = item->second + kTagSize + fieldWidth();
  WriteField(GetStreamSize());
}

}  // namespace qvl::cal
