#include "platform/os/registry_store.h"

#include <array>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/os/file.h"
#include "platform/os/file_lock.h"
#include "platform/os/file_replacement.h"
#include "platform/os/registry_folders.h"
#include "platform/os/registry_text.h"
#include "platform/os/text.h"

namespace qvl::os {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kLargestFile = 16 << 20;
constexpr std::array kLifetimes = {KeyLifetime::Persistent, KeyLifetime::Volatile};

// By RegistryRoot.
constexpr std::array kFileNames = {"classes.conf",         "user.conf",           "machine.conf",
                                   "users.conf",           "current-config.conf", "dynamic-data.conf",
                                   "performance-data.conf"};

fs::path FileOf(RegistryRoot root, KeyLifetime lifetime) {
  const fs::path folder = lifetime == KeyLifetime::Volatile   ? RuntimeRegistryFolder()
                          : root == RegistryRoot::CurrentUser ? UserRegistryFolder()
                                                              : MachineRegistryFolder();
  return folder.empty() ? folder : folder / kFileNames[static_cast<size_t>(root)];
}

// A missing file is an empty one; an unreadable or damaged file gives nothing.
std::optional<RegistryContents> Load(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error) && !error)
    return RegistryContents();
  std::optional file = File::Open(path, FileAccess::Read);
  if (!file || file->size() > kLargestFile)
    return std::nullopt;
  std::string text(static_cast<size_t>(file->size()), '\0');
  if (!file->Read(0, text.data(), file->size()))
    return std::nullopt;
  const std::optional wide = FromUtf8(text);
  return wide ? ParseRegistryText(*wide) : std::nullopt;
}

bool Store(const fs::path& path, const RegistryContents& contents) {
  const std::string text = FormatRegistryText(contents);
  if (std::ssize(text) > kLargestFile)
    return false;
  FileReplacement replacement(path);
  std::optional file = File::Open(replacement.scratchPath(), FileAccess::Create);
  return file && file->Write(0, text.data(), std::ssize(text)) && file->Close() && replacement.Commit();
}

RegistryContents Read(RegistryRoot root, KeyLifetime lifetime) {
  return Load(FileOf(root, lifetime)).value_or(RegistryContents());
}

// Stores the file's contents as `change` leaves them, unless it returns false.
bool Update(RegistryRoot root, KeyLifetime lifetime, const std::function<bool(RegistryContents&)>& change) {
  const fs::path path = FileOf(root, lifetime);
  if (path.empty())
    return false;
  const std::optional lock = FileLock::Acquire(fs::path(path) += ".lock");
  if (!lock)
    return false;
  std::optional contents = Load(path);
  return contents && change(*contents) && Store(path, *contents);
}

std::set<std::u16string, LessIgnoringCase> SubKeysIn(const RegistryContents& contents,
                                                     const RegistryPath& key) {
  const std::u16string prefix = key.Below(u"").path;
  std::set<std::u16string, LessIgnoringCase> names;
  for (auto entry = contents.upper_bound(prefix);
       entry != contents.end() && StartsWithIgnoringCase(entry->first, prefix); ++entry) {
    const std::u16string below = entry->first.substr(prefix.size());
    names.insert(below.substr(0, below.find(u'\\')));
  }
  return names;
}

bool Holds(const RegistryContents& contents, const RegistryPath& key) {
  return key.path.empty() || contents.contains(key.path) || !SubKeysIn(contents, key).empty();
}

struct StoredKey {
  KeyLifetime lifetime;
  std::vector<NamedRegistryValue> values;
};

// The persistent parents of volatile keys appear in both files, so the persistent file decides.
std::optional<StoredKey> Find(const RegistryPath& key) {
  for (const KeyLifetime lifetime : kLifetimes) {
    RegistryContents contents = Read(key.root, lifetime);
    if (Holds(contents, key))
      return StoredKey{lifetime, std::move(contents[key.path])};
  }
  return std::nullopt;
}

std::optional<KeyLifetime> LifetimeOf(const RegistryPath& key) {
  const std::optional stored = Find(key);
  return stored ? std::optional(stored->lifetime) : std::nullopt;
}

bool HasVolatileParent(const RegistryPath& key) {
  const RegistryContents volatileKeys = Read(key.root, KeyLifetime::Volatile);
  for (RegistryPath parent = key.Parent(); !parent.path.empty(); parent = parent.Parent()) {
    if (volatileKeys.contains(parent.path))
      return LifetimeOf(parent) == KeyLifetime::Volatile;
  }
  return false;
}

// Changes the file that holds the key, if it still does so once it is locked.
bool UpdateKey(const RegistryPath& key, const std::function<bool(RegistryContents&)>& change) {
  const std::optional lifetime = LifetimeOf(key);
  return lifetime && Update(key.root, *lifetime, [&](RegistryContents& contents) {
           return Holds(contents, key) && change(contents);
         });
}

}  // namespace

RegistryPath RegistryPath::Below(std::u16string_view name) const {
  return {root, path.empty() ? std::u16string(name) : (path + u'\\').append(name)};
}

RegistryPath RegistryPath::Parent() const {
  const size_t separator = path.rfind(u'\\');
  return {root, separator == std::u16string::npos ? std::u16string() : path.substr(0, separator)};
}

bool RegistryKeyExists(const RegistryPath& key) { return Find(key).has_value(); }

bool CreateRegistryKey(const RegistryPath& key, KeyLifetime lifetime) {
  if (RegistryKeyExists(key))
    return true;
  if (!IsValidRegistryPath(key.path) || (lifetime == KeyLifetime::Persistent && HasVolatileParent(key)))
    return false;
  return Update(key.root, lifetime, [&](RegistryContents& contents) {
    contents.try_emplace(key.path);
    return true;
  });
}

bool DeleteRegistryKey(const RegistryPath& key) {
  const std::optional subKeys = ListRegistrySubKeys(key);
  if (key.path.empty() || !subKeys || !subKeys->empty())
    return false;

  // A parent that the file only implies through this key must outlive it.
  const RegistryPath parent = key.Parent();
  const bool parentInSameFile = LifetimeOf(parent) == LifetimeOf(key);
  return UpdateKey(key, [&](RegistryContents& contents) {
    if (!SubKeysIn(contents, key).empty())
      return false;
    contents.erase(key.path);
    if (parentInSameFile && !Holds(contents, parent))
      contents.try_emplace(parent.path);
    return true;
  });
}

std::optional<std::vector<std::u16string>> ListRegistrySubKeys(const RegistryPath& key) {
  if (!RegistryKeyExists(key))
    return std::nullopt;
  std::set<std::u16string, LessIgnoringCase> names;
  for (const KeyLifetime lifetime : kLifetimes)
    names.merge(SubKeysIn(Read(key.root, lifetime), key));
  return std::vector(names.begin(), names.end());
}

std::optional<std::vector<std::u16string>> ListRegistryValues(const RegistryPath& key) {
  const std::optional stored = Find(key);
  if (!stored)
    return std::nullopt;
  std::vector<std::u16string> names;
  for (const NamedRegistryValue& value : stored->values)
    names.push_back(value.name);
  return names;
}

std::optional<RegistryValue> QueryRegistryValue(const RegistryPath& key, std::u16string_view name) {
  if (const std::optional stored = Find(key)) {
    for (const NamedRegistryValue& value : stored->values) {
      if (EqualsIgnoringCase(value.name, name))
        return value.value;
    }
  }
  return std::nullopt;
}

bool SetRegistryValue(const RegistryPath& key, std::u16string_view name, const RegistryValue& value) {
  return UpdateKey(key, [&](RegistryContents& contents) {
    StoreValue(contents[key.path], name, value);
    return true;
  });
}

bool DeleteRegistryValue(const RegistryPath& key, std::u16string_view name) {
  const auto hasName = [&](const NamedRegistryValue& value) { return EqualsIgnoringCase(value.name, name); };
  return UpdateKey(
      key, [&](RegistryContents& contents) { return std::erase_if(contents[key.path], hasName) > 0; });
}

}  // namespace qvl::os
