#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/registry/key_table.h"
#include "foundation/registry/registry_key.h"
#include "foundation/wide_string.h"

namespace qvl::cal {

struct ConfigKeyRecord {
  CQVLString keyName;
  std::optional<uint32_t> value;
  bool extraFlag = false;     // from the key table, and on every record that it does not name; only reported
  bool registered = false;    // the key table names it
  bool pendingWrite = false;  // the next save writes the value, or deletes the stored one
};

struct ConfigSection {
  CQVLString sectionName;
  std::vector<ConfigKeyRecord> keys;
  bool removed = false;  // the next save deletes its sub-key
};

enum class ConfigLoader { RegisteredValues, AllValues };

// The family's 32-bit settings, as they were when it was loaded. They are stored below the key "Controls" of
// the local machine's runtime area, one sub-key for each section. Names are compared without case.
//
// Any number of threads may read an object that nobody changes. A change invalidates the pointers and
// references that the object has handed out.
class RegistryConfiguration {
 public:
  explicit RegistryConfiguration(ConfigLoader loader = ConfigLoader::RegisteredValues);

  // Takes the values from a ConfigurationBlock instead of the registry; nothing when it is malformed. An
  // object that is not enabled never reads or writes the registry.
  static std::optional<RegistryConfiguration> FromBlock(std::span<const std::byte> block, ConfigLoader loader,
                                                        bool enabled);

  // Reading. The 64-bit forms sign-extend.
  int32_t ReadConfigInt(ConfigSectionIndex section, std::u16string_view name, int32_t defaultValue) const;
  int64_t ReadConfigInt64(ConfigSectionIndex section, std::u16string_view name, int64_t defaultValue) const;
  std::optional<uint32_t> TryReadConfigInt(ConfigSectionIndex section, std::u16string_view name) const;
  std::optional<int64_t> TryReadConfigInt64(ConfigSectionIndex section, std::u16string_view name) const;
  bool ConfigKeyExists(ConfigSectionIndex section, std::u16string_view name) const;
  bool HasConfigValue(ConfigSectionIndex section, std::u16string_view name) const;
  bool IsRegisteredConfigKey(ConfigSectionIndex section, std::u16string_view name) const;
  const ConfigKeyRecord* FindConfigKey(ConfigSectionIndex section, std::u16string_view name) const;

  // The first section of that name, removed or not.
  const ConfigSection* FindSection(std::u16string_view name) const;
  std::optional<ConfigSectionIndex> GetSectionIndex(std::u16string_view name) const;
  bool IsSectionPresent(std::u16string_view name) const { return FindPresentSection(name).has_value(); }

  // For an index out of range these give null, an empty section and nothing.
  const ConfigSection* GetSectionRecord(ConfigSectionIndex index) const;
  const ConfigSection& GetSection(ConfigSectionIndex index) const;
  std::optional<CQVLString> GetSectionName(ConfigSectionIndex index) const;

  bool dirty() const { return dirty_; }
  bool showRegControlAssert() const { return showRegControlAssert_; }

  // Changing; none of this touches the registry. SetConfigValue needs the record to exist.
  bool SetConfigValue(ConfigSectionIndex section, std::u16string_view name, uint32_t value, bool pending);

  // True only when a record was added. An existing record becomes pending whatever `pending` says.
  bool SetOrAddConfigValue(ConfigSectionIndex section, std::u16string_view name, uint32_t value,
                           bool pending);

  // The same, appending the section unless one of that name is present. `section` receives its index.
  bool SetConfigValueInNamedSection(std::u16string_view sectionName, std::u16string_view name, uint32_t value,
                                    ConfigSectionIndex& section, bool pending);
  bool ClearConfigValue(ConfigSectionIndex section, std::u16string_view name);
  bool ClearSection(ConfigSectionIndex section);
  void ClearConfiguration();

  // The section must exist.
  void AddConfigKey(ConfigSectionIndex section, std::u16string_view name, bool extraFlag);

  // Iteration. A step that fails stays on the last section or record.
  void RewindConfiguration() { sectionCursor_ = keyCursor_ = 0; }
  void RewindKeys() { keyCursor_ = 0; }
  bool NextSection(bool rewindKeys = true);
  bool NextKey();

  // Null in a section without records.
  const ConfigKeyRecord* GetCurrentKeyRecord() const;

  // Copies the current record, and returns whether it holds a value.
  bool GetCurrentKey(ConfigKeyRecord& record) const;

  // The loaders take what they can, and return false when a stored value is no 32-bit number. LoadAllValues
  // also takes the values and sections that the key table does not name.
  bool LoadRegisteredValues() { return Load(ConfigLoader::RegisteredValues); }
  bool LoadAllValues() { return Load(ConfigLoader::AllValues); }
  bool RegisterAndLoad();
  bool ReloadConfiguration();

  // Writes the pending records, which takes RegistryKey's write switch. The object stays dirty on failure.
  bool SaveConfiguration();

  static bool DeleteStoredSections();
  static bool OpenConfigurationKey(RegistryKey& key, OpenMode mode);

  // Writes as much of the ConfigurationBlock as the buffer holds, and returns the block's whole size.
  size_t SerializeConfiguration(std::span<std::byte> buffer) const;
  size_t GetConfigurationBlockSize() const;

 private:
  RegistryConfiguration(ConfigLoader loader, bool enabled) : loader_(loader), enabled_(enabled) {}

  void RegisterConfigKeys();
  std::optional<ConfigSectionIndex> FindPresentSection(std::u16string_view name) const;
  ConfigSection* MutableSection(ConfigSectionIndex index);
  ConfigKeyRecord* MutableRecord(ConfigSectionIndex section, std::u16string_view name);
  void ClearValue(ConfigKeyRecord& record);

  bool Load(ConfigLoader loader);
  bool LoadSection(const RegistryKey& stored, ConfigSectionIndex section, ConfigLoader loader);
  bool LoadUnknownSections(const RegistryKey& controls);
  void AdoptValue(std::u16string_view sectionName, std::u16string_view name, uint32_t value);

  std::vector<ConfigSection> sections_;
  size_t sectionCursor_ = 0;
  size_t keyCursor_ = 0;
  bool dirty_ = false;
  ConfigLoader loader_;
  bool enabled_;
  bool showRegControlAssert_ = true;
};

// The process-wide configuration, loaded on first use. Whoever holds it keeps it alive through a release.
std::shared_ptr<RegistryConfiguration> GetSharedRegistryConfiguration(
    ConfigLoader loader = ConfigLoader::RegisteredValues);
void ReleaseSharedRegistryConfiguration();

// Replaces the process-wide configuration; null, and no change, when the block is malformed.
std::shared_ptr<RegistryConfiguration> CreateSharedRegistryConfigurationFromBlock(
    std::span<const std::byte> block, ConfigLoader loader, bool enabled);

}  // namespace qvl::cal
