#include "foundation/registry/configuration.h"

#include <utility>

#include "foundation/queue_lock.h"
#include "platform/os/caseless.h"

namespace qvl::cal {
namespace {

QueueLock sharedLock;
std::shared_ptr<RegistryConfiguration> sharedConfiguration;

}  // namespace

RegistryConfiguration::RegistryConfiguration(ConfigLoader loader) : RegistryConfiguration(loader, true) {
  RegisterAndLoad();
}

void RegistryConfiguration::RegisterConfigKeys() {
  ClearConfiguration();
  for (const KnownSection& known : kKeyTable) {
    const auto index = static_cast<ConfigSectionIndex>(sections_.size());
    sections_.push_back({.sectionName = CQVLString(known.name)});
    for (const KnownKey& key : known.keys)
      AddConfigKey(index, key.name, key.extraFlag);
  }
}

void RegistryConfiguration::AddConfigKey(ConfigSectionIndex section, std::u16string_view name,
                                         bool extraFlag) {
  MutableSection(section)->keys.push_back(
      {.keyName = CQVLString(name), .extraFlag = extraFlag, .registered = true});
}

void RegistryConfiguration::ClearConfiguration() {
  sections_.clear();
  RewindConfiguration();
}

int32_t RegistryConfiguration::ReadConfigInt(ConfigSectionIndex section, std::u16string_view name,
                                             int32_t defaultValue) const {
  return static_cast<int32_t>(ReadConfigInt64(section, name, defaultValue));
}

int64_t RegistryConfiguration::ReadConfigInt64(ConfigSectionIndex section, std::u16string_view name,
                                               int64_t defaultValue) const {
  return TryReadConfigInt64(section, name).value_or(defaultValue);
}

std::optional<uint32_t> RegistryConfiguration::TryReadConfigInt(ConfigSectionIndex section,
                                                                std::u16string_view name) const {
  const ConfigKeyRecord* record = FindConfigKey(section, name);
  return record ? record->value : std::nullopt;
}

std::optional<int64_t> RegistryConfiguration::TryReadConfigInt64(ConfigSectionIndex section,
                                                                 std::u16string_view name) const {
  if (const std::optional value = TryReadConfigInt(section, name))
    return static_cast<int32_t>(*value);
  return std::nullopt;
}

bool RegistryConfiguration::ConfigKeyExists(ConfigSectionIndex section, std::u16string_view name) const {
  return FindConfigKey(section, name) != nullptr;
}

bool RegistryConfiguration::HasConfigValue(ConfigSectionIndex section, std::u16string_view name) const {
  return TryReadConfigInt(section, name).has_value();
}

bool RegistryConfiguration::IsRegisteredConfigKey(ConfigSectionIndex section,
                                                  std::u16string_view name) const {
  const ConfigKeyRecord* record = FindConfigKey(section, name);
  return record && record->registered;
}

const ConfigKeyRecord* RegistryConfiguration::FindConfigKey(ConfigSectionIndex section,
                                                            std::u16string_view name) const {
  for (const ConfigKeyRecord& record : GetSection(section).keys) {
    if (!name.empty() && os::EqualsIgnoringCase(record.keyName, name))
      return &record;
  }
  return nullptr;
}

const ConfigSection* RegistryConfiguration::FindSection(std::u16string_view name) const {
  for (const ConfigSection& section : sections_) {
    if (os::EqualsIgnoringCase(section.sectionName, name))
      return &section;
  }
  return nullptr;
}

std::optional<ConfigSectionIndex> RegistryConfiguration::GetSectionIndex(std::u16string_view name) const {
  if (const ConfigSection* section = FindSection(name))
    return static_cast<ConfigSectionIndex>(section - sections_.data());
  return std::nullopt;
}

std::optional<ConfigSectionIndex> RegistryConfiguration::FindPresentSection(std::u16string_view name) const {
  for (size_t index = 0; index < sections_.size(); ++index) {
    if (!sections_[index].removed && os::EqualsIgnoringCase(sections_[index].sectionName, name))
      return static_cast<ConfigSectionIndex>(index);
  }
  return std::nullopt;
}

const ConfigSection* RegistryConfiguration::GetSectionRecord(ConfigSectionIndex index) const {
  const auto position = static_cast<uint32_t>(index);
  return position < sections_.size() ? &sections_[position] : nullptr;
}

const ConfigSection& RegistryConfiguration::GetSection(ConfigSectionIndex index) const {
  static const ConfigSection kEmptySection;
  const ConfigSection* section = GetSectionRecord(index);
  return section ? *section : kEmptySection;
}

std::optional<CQVLString> RegistryConfiguration::GetSectionName(ConfigSectionIndex index) const {
  const ConfigSection* section = GetSectionRecord(index);
  return section ? std::optional(section->sectionName) : std::nullopt;
}

ConfigSection* RegistryConfiguration::MutableSection(ConfigSectionIndex index) {
  return const_cast<ConfigSection*>(GetSectionRecord(index));
}

ConfigKeyRecord* RegistryConfiguration::MutableRecord(ConfigSectionIndex section, std::u16string_view name) {
  return const_cast<ConfigKeyRecord*>(FindConfigKey(section, name));
}

bool RegistryConfiguration::SetConfigValue(ConfigSectionIndex section, std::u16string_view name,
                                           uint32_t value, bool pending) {
  ConfigKeyRecord* record = MutableRecord(section, name);
  if (!record)
    return false;
  record->value = value;
  record->pendingWrite = pending;
  dirty_ = true;
  return true;
}

bool RegistryConfiguration::SetOrAddConfigValue(ConfigSectionIndex section, std::u16string_view name,
                                                uint32_t value, bool pending) {
  if (name.empty() || !GetSectionRecord(section) || SetConfigValue(section, name, value, true))
    return false;
  MutableSection(section)->keys.push_back(
      {.keyName = CQVLString(name), .value = value, .extraFlag = true, .pendingWrite = pending});
  dirty_ = true;
  return true;
}

bool RegistryConfiguration::SetConfigValueInNamedSection(std::u16string_view sectionName,
                                                         std::u16string_view name, uint32_t value,
                                                         ConfigSectionIndex& section, bool pending) {
  section = FindPresentSection(sectionName).value_or(static_cast<ConfigSectionIndex>(sections_.size()));
  if (!GetSectionRecord(section))
    sections_.push_back({.sectionName = CQVLString(sectionName)});
  return SetOrAddConfigValue(section, name, value, pending);
}

void RegistryConfiguration::ClearValue(ConfigKeyRecord& record) {
  if (std::exchange(record.value, std::nullopt))
    record.pendingWrite = dirty_ = true;
}

bool RegistryConfiguration::ClearConfigValue(ConfigSectionIndex section, std::u16string_view name) {
  if (!HasConfigValue(section, name))
    return false;
  ClearValue(*MutableRecord(section, name));
  return true;
}

bool RegistryConfiguration::ClearSection(ConfigSectionIndex section) {
  ConfigSection* cleared = MutableSection(section);
  if (!cleared)
    return false;
  for (ConfigKeyRecord& record : cleared->keys)
    ClearValue(record);
  // The stored sub-key may hold values that no record took, so the next save must delete it even when no
  // record changed.
  cleared->removed = dirty_ = true;
  return true;
}

bool RegistryConfiguration::NextSection(bool rewindKeys) {
  if (sectionCursor_ + 1 >= sections_.size())
    return false;
  ++sectionCursor_;
  if (rewindKeys)
    RewindKeys();
  return true;
}

bool RegistryConfiguration::NextKey() {
  const size_t count = GetSection(static_cast<ConfigSectionIndex>(sectionCursor_)).keys.size();
  if (++keyCursor_ < count)
    return true;
  keyCursor_ = count > 0 ? count - 1 : 0;
  return false;
}

const ConfigKeyRecord* RegistryConfiguration::GetCurrentKeyRecord() const {
  const ConfigSection& section = GetSection(static_cast<ConfigSectionIndex>(sectionCursor_));
  return keyCursor_ < section.keys.size() ? &section.keys[keyCursor_] : nullptr;
}

bool RegistryConfiguration::GetCurrentKey(ConfigKeyRecord& record) const {
  const ConfigKeyRecord* current = GetCurrentKeyRecord();
  record = current ? *current : ConfigKeyRecord();
  return record.value.has_value();
}

std::shared_ptr<RegistryConfiguration> GetSharedRegistryConfiguration(ConfigLoader loader) {
  const ScopedQueueLock lock(sharedLock);
  if (!sharedConfiguration)
    sharedConfiguration = std::make_shared<RegistryConfiguration>(loader);
  return sharedConfiguration;
}

void ReleaseSharedRegistryConfiguration() {
  const ScopedQueueLock lock(sharedLock);
  sharedConfiguration.reset();
}

std::shared_ptr<RegistryConfiguration> CreateSharedRegistryConfigurationFromBlock(
    std::span<const std::byte> block, ConfigLoader loader, bool enabled) {
  std::optional configuration = RegistryConfiguration::FromBlock(block, loader, enabled);
  if (!configuration)
    return nullptr;
  const ScopedQueueLock lock(sharedLock);
  sharedConfiguration = std::make_shared<RegistryConfiguration>(std::move(*configuration));
  return sharedConfiguration;
}

}  // namespace qvl::cal
