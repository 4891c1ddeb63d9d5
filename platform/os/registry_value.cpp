/*
 * Turns numbers, texts and lists of texts into the raw bytes of a registry value and back. The
 * factories all end in FromBytes, which copies, so a value never refers to its source. The number
 * readers insist on the exact type and size, while the text readers ignore the type and accept
 * whatever bytes there are.
 */
#include "platform/os/registry_value.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qvl::os {
namespace {

// Numbers are copied as they lie in memory, which is the stored little-endian layout only on such
// a processor.
static_assert(std::endian::native == std::endian::little);

template <typename Number>
std::optional<Number> AsNumber(const RegistryValue& value, RegistryValueType type) {
  if (value.type != type || value.data.size() != sizeof(Number))
    return std::nullopt;
  Number number;
  std::memcpy(&number, value.data.data(), sizeof number);
  return number;
}

// An odd last byte is dropped: 5 bytes give 2 characters, and 4 bytes are copied.
std::u16string Characters(std::span<const std::byte> data) {
  std::u16string characters(data.size() / sizeof(char16_t), u'\0');
  const std::span bytes = std::as_writable_bytes(std::span(characters));
  std::copy_n(data.begin(), bytes.size(), bytes.begin());
  return characters;
}

}  // namespace

RegistryValue RegistryValue::FromDword(uint32_t number) {
  return FromBytes(std::as_bytes(std::span(&number, 1)), RegistryValueType::Dword);
}

RegistryValue RegistryValue::FromQword(uint64_t number) {
  return FromBytes(std::as_bytes(std::span(&number, 1)), RegistryValueType::Qword);
}

RegistryValue RegistryValue::FromBytes(std::span<const std::byte> bytes, RegistryValueType type) {
  return {type, {bytes.begin(), bytes.end()}};
}

RegistryValue RegistryValue::FromText(std::u16string_view text, RegistryValueType type) {
  const std::u16string terminated = std::u16string(text) + u'\0';
  return FromBytes(std::as_bytes(std::span(terminated)), type);
}

// Each text gets its own terminator and FromText adds the closing one: "a" and "bc" become a, 0,
// b, c, 0, 0.
RegistryValue RegistryValue::FromTexts(std::span<const std::u16string> texts) {
  std::u16string joined;
  for (const std::u16string& text : texts)
    joined += text + u'\0';
  return FromText(joined, RegistryValueType::MultiString);
}

std::optional<uint32_t> RegistryValue::AsDword() const {
  return AsNumber<uint32_t>(*this, RegistryValueType::Dword);
}

std::optional<uint64_t> RegistryValue::AsQword() const {
  return AsNumber<uint64_t>(*this, RegistryValueType::Qword);
}

std::u16string RegistryValue::Text() const {
  const std::u16string characters = Characters(data);
  // Without a terminator, find returns npos and substr takes everything.
  return characters.substr(0, characters.find(u'\0'));
}

std::vector<std::u16string> RegistryValue::Texts() const {
  const std::u16string characters = Characters(data);
  std::vector<std::u16string> texts;
  // c_str() adds a terminator, so an unterminated last text is still read within bounds; start
  // then passes size() and the loop ends.
  for (size_t start = 0; start < characters.size() && characters[start] != u'\0';
       start += texts.back().size() + 1)
    texts.emplace_back(characters.c_str() + start);
  return texts;
}

}  // namespace qvl::os
