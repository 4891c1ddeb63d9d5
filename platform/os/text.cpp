/*
 * Converts between UTF-16 and UTF-8 one code point at a time. The two TakeCodePoint overloads
 * decode from the front of a view and shorten it, and the loops in ToUtf8 and FromUtf8 encode the
 * result until the view is empty. A lone surrogate is replaced, whereas malformed UTF-8 rejects
 * the whole text.
 */
#include "platform/os/text.h"

#include <array>
#include <bit>
#include <cstdint>

namespace qvl::os {
namespace {

constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;
constexpr char32_t kSurrogatesEnd = 0xE000;
constexpr char32_t kSupplementaryPlanes = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr int kSurrogateBits = 10;

// A UTF-8 sequence is a lead byte and up to three continuation bytes, 10xxxxxx.
constexpr int kContinuationBits = 6;
constexpr uint8_t kContinuationMark = 0x80;
constexpr uint8_t kContinuationMask = 0x3F;
constexpr std::array<uint8_t, 4> kLeadMark = {0x00, 0xC0, 0xE0, 0xF0};  // by continuation count
// The least code point that needs each continuation count: encoding picks the length by it, and
// decoding rejects needlessly long forms.
constexpr std::array<char32_t, 4> kFirstCodePoint = {0, 0x80, 0x800, kSupplementaryPlanes};

bool IsSurrogate(char32_t code) { return code >= kHighSurrogates && code < kSurrogatesEnd; }
bool IsLowSurrogate(char32_t code) { return code >= kLowSurrogates && code < kSurrogatesEnd; }

// The text must not be empty. An unpaired surrogate consumes one unit only, so the unit after it
// is still decoded on its own.
char32_t TakeCodePoint(std::u16string_view& text) {
  const char32_t first = text.front();
  text.remove_prefix(1);
  if (!IsSurrogate(first))
    return first;
  if (IsLowSurrogate(first) || text.empty() || !IsLowSurrogate(text.front()))
    return kReplacementCharacter;
  const char32_t second = text.front();
  text.remove_prefix(1);
  // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return kSupplementaryPlanes + ((first - kHighSurrogates) << kSurrogateBits) + (second - kLowSurrogates);
}

std::optional<char32_t> TakeCodePoint(std::string_view& text) {
  const auto lead = static_cast<uint8_t>(text.front());
  const size_t leadingOnes = std::countl_one(lead);
  const size_t continuations = leadingOnes == 0 ? 0 : leadingOnes - 1;
  // A single leading one marks a continuation byte, which cannot lead, and five or more have no
  // lead mark. The last test catches a sequence cut off by the end of the text.
  if (leadingOnes == 1 || continuations >= kLeadMark.size() || continuations >= text.size())
    return std::nullopt;
  // XOR removes the mark. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
  char32_t code = lead ^ kLeadMark[continuations];
  for (const char byte : text.substr(1, continuations)) {
    if (std::countl_one(static_cast<uint8_t>(byte)) != 1)
      return std::nullopt;
    code = code << kContinuationBits | (byte & kContinuationMask);
  }
  text.remove_prefix(continuations + 1);
  // The bits alone can still spell an overlong form, such as C0 80 for 0, a value beyond Unicode
  // or a surrogate.
  if (code < kFirstCodePoint[continuations] || code > kLastCodePoint || IsSurrogate(code))
    return std::nullopt;
  return code;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string bytes;
  while (!text.empty()) {
    const char32_t code = TakeCodePoint(text);
    // Starts from the longest form; the zero in entry 0 ends the search. U+20AC is below 0x10000
    // but not below 0x800, so it gets 2 continuations.
    size_t continuations = kFirstCodePoint.size() - 1;
    while (code < kFirstCodePoint[continuations])
      --continuations;
    bytes += static_cast<char>(kLeadMark[continuations] | code >> (kContinuationBits * continuations));
    while (continuations-- > 0) {
      const char32_t bits = (code >> (kContinuationBits * continuations)) & kContinuationMask;
      bytes += static_cast<char>(kContinuationMark | bits);
    }
  }
  return bytes;
}

// Checks every pair first, so that ToUtf8 finds nothing to replace.
std::optional<std::string> ToWellFormedUtf8(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsSurrogate(text[i]))
      continue;
    if (IsLowSurrogate(text[i]) || i + 1 == text.size() || !IsLowSurrogate(text[i + 1]))
      return std::nullopt;
    // Steps over the low half, which would look unpaired by itself.
    ++i;
  }
  return ToUtf8(text);
}

std::optional<std::u16string> FromUtf8(std::string_view text) {
  std::u16string units;
  while (!text.empty()) {
    const std::optional<char32_t> code = TakeCodePoint(text);
    if (!code)
      return std::nullopt;
    if (*code < kSupplementaryPlanes) {
      units += static_cast<char16_t>(*code);
    } else {
      // U+1F600 has the offset 0xF600, which splits into 0x3D and 0x200 and gives D83D DE00.
      const char32_t offset = *code - kSupplementaryPlanes;
      units += static_cast<char16_t>(kHighSurrogates + (offset >> kSurrogateBits));
      units += static_cast<char16_t>(kLowSurrogates + offset % (1 << kSurrogateBits));
    }
  }
  return units;
}

}  // namespace qvl::os
