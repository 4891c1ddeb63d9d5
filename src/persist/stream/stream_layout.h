// The fixed words of an exchange stream.
#pragma once

#include <cstdint>
#include <string_view>

#include "persist/stream/exchange_stream.h"

namespace qvl::cal {

inline constexpr int64_t kTagSize = sizeof(uint32_t);
inline constexpr StreamTag kEndTag = 0xFFFFFFFF;

inline constexpr uint32_t kLayoutWord32 = 0x87654321;
inline constexpr uint32_t kLayoutWord64 = 0x98765432;
inline constexpr uint32_t kFormatWord = 0x22222222;  // also the layout word of the legacy streams we write

inline constexpr double kLegacyLibraryVersion = 1.0;
inline constexpr double kFirstRecordedVersion = 8.4;  // earlier streams all call themselves 7.0
inline constexpr size_t kLongestLegacyName = 510;

inline constexpr std::string_view kMagicText = "QVL EXCHANGE STREAM";

enum class ExchangeStreamHeader : int32_t {
  LibraryVersion = -2,
  FormatWord = -3,
  MagicText = -4,
  TotalSize = -5,
  StreamVersion = -6,
  TypeName = -7,
  Text = -8,
};

constexpr bool IsEndTag(StreamTag tag) { return tag == kEndTag; }

// 0x11111111, 0x22222222 ... 0x77777777
constexpr bool IsLegacyLayoutWord(int64_t word) {
  constexpr int64_t kFirst = 0x11111111;
  constexpr int64_t kLast = 0x77777777;
  return word >= kFirst && word <= kLast && word % kFirst == 0;
}

}  // namespace qvl::cal
