// How a RegistryConfiguration is loaded from the registry and saved to it.

#include <algorithm>

#include "foundation/registry/configuration.h"
#include "platform/os/caseless.h"

namespace qvl::cal {
namespace {

bool SaveRecord(RegistryKey& stored, const ConfigKeyRecord& record) {
  if (record.value)
    return stored.WriteDwordValue(record.keyName, *record.value);
  return !stored.ValueExists(record.keyName) || stored.DeleteValue(record.keyName);
}

bool SaveSection(RegistryKey& controls, ConfigSection& section) {
  const auto isWritten = [](const ConfigKeyRecord& record) { return record.pendingWrite && record.value; };
  if (std::ranges::any_of(section.keys, isWritten) && !controls.CreateSubKey(section.sectionName))
    return false;

  RegistryKey stored = controls.OpenSubKey(section.sectionName);
  bool complete = true;
  for (const ConfigKeyRecord& record : section.keys) {
    if (record.pendingWrite)
      complete &= SaveRecord(stored, record);
  }
  if (section.removed && stored.IsOpen()) {
    if (!controls.DeleteSubKey(section.sectionName))
      return false;
    section.removed = false;
  }
  return complete;
}

}  // namespace

bool RegistryConfiguration::OpenConfigurationKey(RegistryKey& key, OpenMode mode) {
  return key.OpenLocalMachineRuntime(u"Controls", mode);
}

bool RegistryConfiguration::RegisterAndLoad() {
  RegisterConfigKeys();
  return Load(loader_);
}

bool RegistryConfiguration::ReloadConfiguration() {
  ClearConfiguration();
  return enabled_ && RegisterAndLoad();
}

bool RegistryConfiguration::Load(ConfigLoader loader) {
  RegistryKey controls;
  if (!OpenConfigurationKey(controls, OpenMode::Existing))
    return true;

  bool complete = true;
  for (size_t index = 0; index < sections_.size(); ++index) {
    const RegistryKey stored = controls.OpenSubKey(sections_[index].sectionName);
    if (stored.IsOpen())
      complete &= LoadSection(stored, static_cast<ConfigSectionIndex>(index), loader);
  }
  if (loader == ConfigLoader::AllValues)
    complete &= LoadUnknownSections(controls);
  return complete;
}

bool RegistryConfiguration::LoadSection(const RegistryKey& stored, ConfigSectionIndex section,
                                        ConfigLoader loader) {
  CTable1D<CQVLString> names;
  bool complete = stored.EnumerateValues(names);
  for (const CQVLString& name : names) {
    if (loader == ConfigLoader::RegisteredValues && !ConfigKeyExists(section, name))
      continue;
    uint32_t value = 0;
    if (!stored.ReadDwordValue(name, value)) {
      complete = false;
      continue;
    }

    if (os::EqualsIgnoringCase(name, u"ShowRegControlAssert"))
      showRegControlAssert_ = value != 0;
    if (ConfigKeyRecord* record = MutableRecord(section, name)) {
      record->value = value;
      record->pendingWrite = false;
    } else {
      SetOrAddConfigValue(section, name, value, false);
    }
    dirty_ |= loader == ConfigLoader::AllValues;
  }
  return complete;
}

bool RegistryConfiguration::LoadUnknownSections(const RegistryKey& controls) {
  CTable1D<CQVLString> sectionNames;
  bool complete = controls.EnumerateSubKeys(sectionNames);
  for (const CQVLString& sectionName : sectionNames) {
    if (IsSectionPresent(sectionName))
      continue;
    const RegistryKey stored = controls.OpenSubKey(sectionName);
    CTable1D<CQVLString> names;
    complete &= stored.EnumerateValues(names);
    for (const CQVLString& name : names) {
      if (uint32_t value = 0; stored.ReadDwordValue(name, value))
        AdoptValue(sectionName, name, value);
    }
  }
  return complete;
}

// Into the first section of that name, even a removed one, or else into a new section.
void RegistryConfiguration::AdoptValue(std::u16string_view sectionName, std::u16string_view name,
                                       uint32_t value) {
  if (const std::optional known = GetSectionIndex(sectionName)) {
    SetOrAddConfigValue(*known, name, value, true);
  } else {
    ConfigSectionIndex appended{};
    SetConfigValueInNamedSection(sectionName, name, value, appended, true);
  }
}

bool RegistryConfiguration::SaveConfiguration() {
  if (!enabled_)
    return false;
  if (!dirty_)
    return true;
  RegistryKey controls;
  if (!OpenConfigurationKey(controls, OpenMode::Create))
    return false;

  bool complete = true;
  for (ConfigSection& section : sections_)
    complete &= SaveSection(controls, section);
  dirty_ = !complete;
  return complete;
}

bool RegistryConfiguration::DeleteStoredSections() {
  RegistryKey controls;
  CTable1D<CQVLString> names;
  return OpenConfigurationKey(controls, OpenMode::Existing) && controls.EnumerateSubKeys(names) &&
         std::ranges::all_of(names, [&](const CQVLString& name) { return controls.DeleteSubKey(name); });
}

}  // namespace qvl::cal
