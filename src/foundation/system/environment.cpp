#include "foundation/system/environment.h"

#include <cstdlib>
#include <string>

#include "foundation/registry/registry_key.h"
#include "platform/os/caseless.h"
#include "platform/os/file_system.h"
#include "platform/os/text.h"

namespace qvl::cal {
namespace {

bool ReadValue(const RegistryKey& key, std::u16string_view name, CQVLString& text) {
  return key.ReadTextValue(name, text);
}

bool ReadValue(const RegistryKey& key, std::u16string_view name, int64_t& number) {
  return key.ReadQwordValue(name, number) || key.ReadDwordValue(name, number);
}

template <class Value>
bool ReadDebugSetting(std::u16string_view path, Value& value) {
  const std::u16string fullPath = std::u16string(uR"(Settings\Debug\)").append(path);
  const size_t separator = fullPath.rfind(u'\\');
  const std::u16string subPath = fullPath.substr(0, separator);
  const std::u16string name = fullPath.substr(separator + 1);

  RegistryKey key;
  return (key.OpenCurrentUserRuntime(subPath, OpenMode::Existing) && ReadValue(key, name, value)) ||
         (key.OpenLocalMachineRuntime(subPath, OpenMode::Existing) && ReadValue(key, name, value));
}

bool ReadFolderOverride(CQVLString& value, std::u16string_view name) {
  CQVLString folder;
  if (!ReadFamilyRegistryValue(name, folder) || !os::DirectoryExists(folder.ToUtf8()))
    return false;
  value = folder;
  return true;
}

bool ReadVariable(CQVLString& value, std::u16string_view name) {
  const char* const variable = std::getenv(os::ToUtf8(name).c_str());
  const std::optional text = variable != nullptr ? os::FromUtf8(variable) : std::nullopt;
  if (text)
    value.Assign(*text);
  return text.has_value();
}

}  // namespace

bool GetFamilyEnvironmentValue(CQVLString& value, std::u16string_view name) {
  if (os::EqualsIgnoringCase(name, u"TEMP"))
    return ReadFolderOverride(value, u"TempFolder") || ReadVariable(value, u"TEMP");
  if (os::EqualsIgnoringCase(name, u"TRACEFOLDER")) {
    return ReadFolderOverride(value, u"TraceFolder") || ReadVariable(value, u"TRACEFOLDER") ||
           GetFamilyEnvironmentValue(value, u"TEMP");
  }
  if (os::EqualsIgnoringCase(name, u"QVL_PATH"))
    return ReadVariable(value, u"QVL_PATH64") || ReadVariable(value, u"QVL_PATH");
  return ReadVariable(value, name);
}

bool ReadFamilyRegistryValue(std::u16string_view path, CQVLString& text) {
  return ReadDebugSetting(path, text);
}
bool ReadFamilyRegistryValue(std::u16string_view path, int64_t& number) {
  return ReadDebugSetting(path, number);
}

}  // namespace qvl::cal
