// The items of an exchange stream that hold one value or one text. Lists are in stream_sequences.h.
//
// Each Stream function writes, sizes or reads as the stream's mode says, so that one routine can serve all
// three, and is true when it did. An absent item is no error: the answer is false and the caller's value is
// kept. An item of the wrong shape sets the stream's error, so `stream.failed()` tells damaged from absent.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "persist/stream/exchange_stream.h"

namespace qvl::cal {

class CQVLString;

// One field wide. In the 32-bit layout a value that does not fit is left out and sets the overflow flag.
bool StreamInteger(CExchangeStream& stream, int64_t& value, StreamTag tag,
                   StreamDirection direction = StreamDirection::OwnMode);
bool StreamDouble(CExchangeStream& stream, double& value, StreamTag tag,
                  StreamDirection direction = StreamDirection::OwnMode);
bool StreamNarrowString(CExchangeStream& stream, std::string& text, StreamTag tag,
                        StreamDirection direction = StreamDirection::OwnMode);
bool TransferWideString(CExchangeStream& stream, std::u16string& text, StreamTag tag,
                        StreamDirection direction = StreamDirection::OwnMode);
bool StreamString(CExchangeStream& stream, CQVLString& text, StreamTag tag,
                  StreamDirection direction = StreamDirection::OwnMode);

// These only write or size; on a stream that reads they are false.
bool WriteInteger(CExchangeStream& stream, int64_t value, StreamTag tag);
bool WriteDouble(CExchangeStream& stream, double value, StreamTag tag);
bool WriteNarrowString(CExchangeStream& stream, std::string_view text, StreamTag tag);
bool WriteWideString(CExchangeStream& stream, std::u16string_view text, StreamTag tag);
bool WriteString(CExchangeStream& stream, const CQVLString& text, StreamTag tag);

// These only read: `ReadInteger(stream, tag).value_or(fallback)`.
std::optional<int64_t> ReadInteger(CExchangeStream& stream, StreamTag tag);
std::optional<double> ReadDouble(CExchangeStream& stream, StreamTag tag);
std::optional<std::string> ReadNarrowString(CExchangeStream& stream, StreamTag tag);

// Before version 9.0 the header had no type name, and an object wrote its own as an item.
void WriteTypeNameItem(CExchangeStream& stream, std::string_view typeName, StreamTag tag);
bool CheckTypeNameItem(CExchangeStream& stream, std::string_view expected, StreamTag tag);

// Stored 32-bit values are signed or unsigned as their reader pleases.
constexpr bool FitsIn32Bits(int64_t value) { return value >= INT32_MIN && value <= UINT32_MAX; }

// The bytes of a value as they are, in either layout.
bool StreamFixedValue(CExchangeStream& stream, void* value, int64_t size, StreamTag tag,
                      StreamDirection direction = StreamDirection::OwnMode);

template <typename T>
requires std::is_arithmetic_v<T>
bool StreamFixedValue(CExchangeStream& stream, T& value, StreamTag tag,
                      StreamDirection direction = StreamDirection::OwnMode) {
  return StreamFixedValue(stream, &value, sizeof value, tag, direction);
}

// Its own width in the 32-bit layout, and 8 bytes in the 64-bit one. For uint8_t, uint16_t, uint32_t,
// int32_t.
template <std::integral T>
bool StreamNarrowInteger(CExchangeStream& stream, T& value, StreamTag tag,
                         StreamDirection direction = StreamDirection::OwnMode);

}  // namespace qvl::cal
