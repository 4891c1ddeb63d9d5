#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::os {

enum class RegistryValueType { Other, Dword, String, Binary, Qword, ExpandString, MultiString };

// Bytes and their type. Numbers are little-endian; a text is UTF-16 with a terminator, and a multi-string is
// texts one after the other, closed by an empty one. Nothing guarantees that the bytes fit the type.
struct RegistryValue {
  static RegistryValue FromDword(uint32_t number);
  static RegistryValue FromQword(uint64_t number);
  static RegistryValue FromBytes(std::span<const std::byte> bytes,
                                 RegistryValueType type = RegistryValueType::Binary);
  static RegistryValue FromText(std::u16string_view text, RegistryValueType type = RegistryValueType::String);
  static RegistryValue FromTexts(std::span<const std::u16string> texts);

  // Nothing when the type or the size is another.
  std::optional<uint32_t> AsDword() const;
  std::optional<uint64_t> AsQword() const;

  // The bytes as a text, and as the texts of a multi-string. The end of the bytes counts as a terminator.
  std::u16string Text() const;
  std::vector<std::u16string> Texts() const;

  bool operator==(const RegistryValue&) const = default;

  RegistryValueType type = RegistryValueType::Other;
  std::vector<std::byte> data;
};

}  // namespace qvl::os
