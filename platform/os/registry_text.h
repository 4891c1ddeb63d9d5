#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/caseless.h"
#include "platform/os/registry_value.h"

// The text of a registry file, as docs/configuration.md describes it:
//
//   [Software\Quorvel\Example]
//   Count = dword:3
//   "Process Name" = string:"viewer"
namespace qvl::os {

struct NamedRegistryValue {
  std::u16string name;
  RegistryValue value;
};

// The values of each key in the order of their creation, by the key's path. A key's parents exist without
// being listed.
using RegistryContents = std::map<std::u16string, std::vector<NamedRegistryValue>, LessIgnoringCase>;

// The empty path, or names of 1 to 255 characters joined by backslashes, at most 512 of them.
bool IsValidRegistryPath(std::u16string_view path);

// Nothing when any line is malformed.
std::optional<RegistryContents> ParseRegistryText(std::u16string_view text);

// The result is ASCII: every other character is escaped.
std::string FormatRegistryText(const RegistryContents& contents);

// Replaces the value of that name, or appends it.
void StoreValue(std::vector<NamedRegistryValue>& values, std::u16string_view name, RegistryValue value);

}  // namespace qvl::os
