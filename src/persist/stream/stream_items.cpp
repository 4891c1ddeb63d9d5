#include "persist/stream/stream_items.h"

#include "foundation/wide_string.h"
#include "persist/stream/stream_sequences.h"

namespace qvl::cal {
namespace {

bool Reads(const CExchangeStream& stream, StreamDirection direction = StreamDirection::OwnMode) {
  return stream.Resolve(direction) == StreamDirection::Read;
}

void Observe(const CExchangeStream& stream, StreamTag tag, int64_t& value) {
  if (ItemObserver* observer = stream.observer(); observer && !stream.failed())
    observer->OnInteger(tag, value);
}

void Observe(const CExchangeStream& stream, StreamTag tag, double& value) {
  if (ItemObserver* observer = stream.observer(); observer && !stream.failed())
    observer->OnDouble(tag, value);
}

// An integer that is kept as a Value and stored as a Stored.
template <typename Stored, typename Value>
bool StreamIntegerAs(CExchangeStream& stream, Value& value, StreamTag tag, StreamDirection direction) {
  constexpr bool kBothAre64Bits = sizeof(Stored) == sizeof(int64_t) && sizeof(Value) == sizeof(int64_t);
  const auto fits = [&](int64_t candidate) {
    if (kBothAre64Bits || FitsIn32Bits(candidate))
      return true;
    stream.SetOverflowed();
    return false;
  };

  if (Reads(stream, direction)) {
    Stored stored = 0;
    if (!StreamFixedValue(stream, stored, tag, direction))
      return false;
    if (!fits(stored)) {
      value = static_cast<Value>(stored);  // what its own width keeps
      return false;
    }
    int64_t observed = stored;
    Observe(stream, tag, observed);
    value = static_cast<Value>(observed);
    return true;
  }

  int64_t observed = value;
  if (stream.Resolve(direction) == StreamDirection::Write)
    Observe(stream, tag, observed);
  auto stored = static_cast<Stored>(observed);
  return !stream.failed() && fits(observed) && StreamFixedValue(stream, stored, tag, direction);
}

// A text is a list of characters whose last one is a NUL.
template <typename Char>
bool StreamText(CExchangeStream& stream, std::basic_string<Char>& text, StreamTag tag,
                StreamDirection direction) {
  if (!Reads(stream, direction)) {
    const int64_t count = std::char_traits<Char>::length(text.c_str()) + 1;
    return detail::WriteCountedItem(stream, text.c_str(), count, sizeof(Char), tag, direction);
  }

  std::vector<Char> characters;
  if (!StreamVector(stream, characters, tag, direction))
    return false;
  if (characters.empty() || characters.back() != 0) {
    stream.SetError(StreamError::BadLength);
    return false;
  }
  text = characters.data();
  return true;
}

template <typename T>
using ItemFunction = bool (*)(CExchangeStream&, T&, StreamTag, StreamDirection);

template <typename T>
bool WriteOnly(ItemFunction<T> item, CExchangeStream& stream, T value, StreamTag tag) {
  return !Reads(stream) && item(stream, value, tag, StreamDirection::OwnMode);
}

template <typename T>
std::optional<T> ReadOnly(ItemFunction<T> item, CExchangeStream& stream, StreamTag tag) {
  T value{};
  if (Reads(stream) && item(stream, value, tag, StreamDirection::Read))
    return value;
  return std::nullopt;
}

}  // namespace

bool StreamFixedValue(CExchangeStream& stream, void* value, int64_t size, StreamTag tag,
                      StreamDirection direction) {
  if (!Reads(stream, direction))
    return stream.WriteItem(tag, {}, value, size, direction);

  const std::optional<int64_t> length = stream.FindItem(tag);
  if (length && *length != size)
    stream.SetError(StreamError::BadLength);
  return length && stream.Read(value, size);
}

bool StreamInteger(CExchangeStream& stream, int64_t& value, StreamTag tag, StreamDirection direction) {
  return stream.has32BitLayout() ? StreamIntegerAs<int32_t>(stream, value, tag, direction)
                                 : StreamIntegerAs<int64_t>(stream, value, tag, direction);
}

template <std::integral T>
bool StreamNarrowInteger(CExchangeStream& stream, T& value, StreamTag tag, StreamDirection direction) {
  return stream.has32BitLayout() ? StreamIntegerAs<T>(stream, value, tag, direction)
                                 : StreamIntegerAs<int64_t>(stream, value, tag, direction);
}

template bool StreamNarrowInteger(CExchangeStream&, uint8_t&, StreamTag, StreamDirection);
template bool StreamNarrowInteger(CExchangeStream&, uint16_t&, StreamTag, StreamDirection);
template bool StreamNarrowInteger(CExchangeStream&, uint32_t&, StreamTag, StreamDirection);
template bool StreamNarrowInteger(CExchangeStream&, int32_t&, StreamTag, StreamDirection);

bool StreamDouble(CExchangeStream& stream, double& value, StreamTag tag, StreamDirection direction) {
  double stored = value;
  if (stream.Resolve(direction) == StreamDirection::Write)
    Observe(stream, tag, stored);
  if (!StreamFixedValue(stream, stored, tag, direction))
    return false;
  if (Reads(stream, direction)) {
    Observe(stream, tag, stored);
    value = stored;
  }
  return true;
}

bool StreamNarrowString(CExchangeStream& stream, std::string& text, StreamTag tag,
                        StreamDirection direction) {
  return StreamText(stream, text, tag, direction);
}

bool TransferWideString(CExchangeStream& stream, std::u16string& text, StreamTag tag,
                        StreamDirection direction) {
  return StreamText(stream, text, tag, direction);
}

bool StreamString(CExchangeStream& stream, CQVLString& text, StreamTag tag, StreamDirection direction) {
  std::u16string characters(text.view());
  if (!TransferWideString(stream, characters, tag, direction))
    return false;
  if (Reads(stream, direction))
    text.Assign(characters);
  return true;
}

bool WriteInteger(CExchangeStream& stream, int64_t value, StreamTag tag) {
  return WriteOnly(StreamInteger, stream, value, tag);
}

bool WriteDouble(CExchangeStream& stream, double value, StreamTag tag) {
  return WriteOnly(StreamDouble, stream, value, tag);
}

bool WriteNarrowString(CExchangeStream& stream, std::string_view text, StreamTag tag) {
  return WriteOnly(StreamNarrowString, stream, std::string(text), tag);
}

bool WriteWideString(CExchangeStream& stream, std::u16string_view text, StreamTag tag) {
  return WriteOnly(TransferWideString, stream, std::u16string(text), tag);
}

bool WriteString(CExchangeStream& stream, const CQVLString& text, StreamTag tag) {
  return WriteWideString(stream, text.view(), tag);
}

std::optional<int64_t> ReadInteger(CExchangeStream& stream, StreamTag tag) {
  return ReadOnly(StreamInteger, stream, tag);
}

std::optional<double> ReadDouble(CExchangeStream& stream, StreamTag tag) {
  return ReadOnly(StreamDouble, stream, tag);
}

std::optional<std::string> ReadNarrowString(CExchangeStream& stream, StreamTag tag) {
  return ReadOnly(StreamNarrowString, stream, tag);
}

void WriteTypeNameItem(CExchangeStream& stream, std::string_view typeName, StreamTag tag) {
  if (stream.version() < kStreamVersion9)
    WriteNarrowString(stream, typeName, tag);
}

bool CheckTypeNameItem(CExchangeStream& stream, std::string_view expected, StreamTag tag) {
  if (stream.version() >= kStreamVersion9)
    return true;
  const std::optional<std::string> typeName = ReadNarrowString(stream, tag);
  return typeName ? *typeName == expected : stream.isLegacy() && !stream.failed();
}

}  // namespace qvl::cal
