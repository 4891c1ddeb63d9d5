#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/registry_value.h"

// The registry: trees of keys that hold typed values, with names compared without case.
//
// Each root is one text file, plus one in the runtime folder for its volatile keys, so no name ever becomes
// part of a file's path. A change replaces its file whole, under a lock shared by all processes, and is on
// the disk when it returns. Reading takes no lock and creates nothing. A file that is unreadable or damaged
// reads as empty and is never overwritten.
namespace qvl::os {

enum class RegistryRoot {
  Classes,
  CurrentUser,
  LocalMachine,
  Users,
  CurrentConfig,
  DynamicData,
  PerformanceData
};

enum class KeyLifetime { Persistent, Volatile };

struct RegistryPath {
  RegistryPath Below(std::u16string_view name) const;
  RegistryPath Parent() const;

  RegistryRoot root = RegistryRoot::CurrentUser;
  std::u16string path;  // names joined by backslashes; empty for the root's own key, which always exists
};

bool RegistryKeyExists(const RegistryPath& key);

// Also creates the missing parents; true as well when the key exists. Every key below a volatile one must be
// volatile.
bool CreateRegistryKey(const RegistryPath& key, KeyLifetime lifetime);

// With its values. A key that has sub-keys is refused.
bool DeleteRegistryKey(const RegistryPath& key);

// Sub-keys come in alphabetical order, values in the order of their creation. Nothing for a missing key.
std::optional<std::vector<std::u16string>> ListRegistrySubKeys(const RegistryPath& key);
std::optional<std::vector<std::u16string>> ListRegistryValues(const RegistryPath& key);

std::optional<RegistryValue> QueryRegistryValue(const RegistryPath& key, std::u16string_view name);
bool SetRegistryValue(const RegistryPath& key, std::u16string_view name, const RegistryValue& value);
bool DeleteRegistryValue(const RegistryPath& key, std::u16string_view name);

}  // namespace qvl::os
