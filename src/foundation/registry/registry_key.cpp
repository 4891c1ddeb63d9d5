#include "foundation/registry/registry_key.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/process_information.h"

namespace qvl::cal {
namespace {

using os::RegistryValue;
using os::RegistryValueType;
using Names = std::optional<std::vector<std::u16string>>;

constexpr std::u16string_view kParent = u"..";

std::atomic<bool> writesAllowedEverywhere = false;
std::atomic<bool> useRealTimeVariant = false;

os::KeyLifetime LifetimeOf(VolatileClass volatileClass) {
  return volatileClass == VolatileClass::None ? os::KeyLifetime::Persistent : os::KeyLifetime::Volatile;
}

std::u16string Join(std::u16string_view path, std::u16string_view name) {
  return std::u16string(path).append(u"\\").append(name);
}

std::optional<os::RegistryPath> Navigate(os::RegistryPath key, std::u16string_view relativePath) {
  while (!relativePath.empty()) {
    const std::u16string_view first = relativePath.substr(0, relativePath.find(u'\\'));
    if (first.empty()) {
      key.path.clear();
      if (relativePath.size() == 1)
        return key;
    } else if (first == kParent) {
      if (key.path.empty())
        break;
      key = key.Parent();
      if (relativePath == kParent)
        return key;
    } else {
      return key.Below(relativePath);
    }
    relativePath.remove_prefix(first.size() + 1);
  }
  return std::nullopt;
}

bool LeadsDownwards(std::u16string_view name) {
  const std::u16string enclosed = Join(Join(u"", name), u"");
  return !enclosed.starts_with(uR"(\\)") && enclosed.find(uR"(\..\)") == std::u16string::npos;
}

bool EmptyKey(const os::RegistryPath& key) {
  const Names values = os::ListRegistryValues(key);
  const Names subKeys = os::ListRegistrySubKeys(key);
  const auto deleteValue = [&](const std::u16string& name) { return os::DeleteRegistryValue(key, name); };
  const auto deleteSubKey = [&](const std::u16string& name) {
    return EmptyKey(key.Below(name)) && os::DeleteRegistryKey(key.Below(name));
  };
  return values && subKeys && std::ranges::all_of(*values, deleteValue) &&
         std::ranges::all_of(*subKeys, deleteSubKey);
}

int64_t CountOf(const Names& names) { return names ? std::ssize(*names) : 0; }

bool ListInto(const Names& names, CTable1D<CQVLString>& table) {
  table.Clear();
  if (!names)
    return false;
  for (const std::u16string& name : *names)
    table.AppendToTable(CQVLString(name));
  return true;
}

std::u16string FormatMultiString(const RegistryValue& value) {
  std::u16string joined;
  for (const std::u16string& text : value.Texts())
    joined.append(joined.empty() ? u"" : u"> <").append(text);
  return u'<' + joined + u'>';
}

std::optional<RegistryValue> CopiedForm(RegistryValue value) {
  switch (value.type) {
    case RegistryValueType::Dword:
    case RegistryValueType::Qword:
    case RegistryValueType::Binary: return value;
    case RegistryValueType::String:
    case RegistryValueType::ExpandString: return RegistryValue::FromText(value.Text());
    default: return std::nullopt;
  }
}

}  // namespace

RegistryKey::RegistryKey() : realTimeVariant_(useRealTimeVariant) {}
RegistryKey::RegistryKey(std::u16string_view fullPath, OpenMode mode) : RegistryKey() {
  Open(fullPath, mode);
}

void RegistryKey::AllowWritesEverywhere(bool allowed) { writesAllowedEverywhere = allowed; }
bool RegistryKey::WritesAllowedEverywhere() { return writesAllowedEverywhere; }
void RegistryKey::SetRealTimeVariant(bool realTime) { useRealTimeVariant = realTime; }

bool RegistryKey::Open(std::u16string_view fullPath, OpenMode mode) {
  Close();
  const std::u16string_view rootName = fullPath.substr(0, fullPath.find(u'\\'));
  const std::u16string_view rest = fullPath.substr(std::min(rootName.size() + 1, fullPath.size()));
  if (const std::optional area = FindArea(rootName))
    return OpenArea(*area, rest, mode);

  const std::optional root = FindRoot(rootName);
  if (!root)
    return false;
  const os::RegistryPath key{*root, std::u16string(rest)};
  return OpenResolved(key, ResolveVolatileFullPath(key, realTimeVariant_, mode == OpenMode::Create), rest,
                      mode);
}

bool RegistryKey::OpenArea(RegistryArea area, std::u16string_view subPath, OpenMode mode) {
  Close();
  const std::optional base = BasePathOf(area, realTimeVariant_);
  return base && OpenResolved(base->Below(subPath), ResolveVolatileSubPath(area, subPath), subPath, mode);
}

bool RegistryKey::OpenLocalMachineRuntime(std::u16string_view subPath, OpenMode mode) {
  return OpenArea(RegistryArea::LocalMachineRuntime, subPath, mode);
}

bool RegistryKey::OpenCurrentUserRuntime(std::u16string_view subPath, OpenMode mode) {
  return OpenArea(RegistryArea::CurrentUserRuntime, subPath, mode);
}

bool RegistryKey::Close() {
  volatileClass_ = VolatileClass::None;
  return std::exchange(key_, std::nullopt).has_value();
}

bool RegistryKey::OpenResolved(os::RegistryPath key, const VolatileResolution& resolution,
                               std::u16string_view givenPath, OpenMode mode) {
  if (resolution.refused)
    return false;
  if (!resolution.branchOf)
    return OpenCurrentPath(std::move(key), VolatileClass::None, mode);
  return EnsureVolatileBranch(*resolution.branchOf, givenPath, mode) &&
         OpenCurrentPath(std::move(key), VolatileClassOf(*resolution.branchOf), mode);
}

bool RegistryKey::OpenCurrentPath(os::RegistryPath key, VolatileClass volatileClass, OpenMode mode) {
  Close();
  key.path.resize(WithoutTrailingBackslashes(key.path).size());
  if (!(mode == OpenMode::Create ? os::CreateRegistryKey(key, LifetimeOf(volatileClass))
                                 : os::RegistryKeyExists(key)))
    return false;
  key_ = std::move(key);
  volatileClass_ = volatileClass;
  return true;
}

// A new branch records who made it, as far as the write switch allows.
bool RegistryKey::EnsureVolatileBranch(RegistryArea area, std::u16string_view givenPath, OpenMode mode) {
  const os::RegistryPath base = *BasePathOf(area, realTimeVariant_);
  if (!(mode == OpenMode::Create ? os::CreateRegistryKey(base, os::KeyLifetime::Persistent)
                                 : os::RegistryKeyExists(base)))
    return false;
  const os::RegistryPath branch = base.Below(kVolatileBranch);
  if (os::RegistryKeyExists(branch))
    return true;
  if (mode != OpenMode::Create)
    return false;

  companion_ = std::make_unique<RegistryKey>();
  if (!companion_->OpenCurrentPath(branch, VolatileClassOf(area), mode))
    return false;
  companion_->WriteDwordValue(u"Creation Time", std::time(nullptr));
  companion_->WriteStringValue(u"Process Name", os::GetProcessInformation().fileName);
  companion_->WriteStringValue(u"PathCreator", givenPath);
  pendingCreatorClass_ = VolatileClassOf(area);
  return true;
}

void RegistryKey::RecordValueCreator(std::u16string_view name) {
  const VolatileClass created = std::exchange(pendingCreatorClass_, VolatileClass::None);
  if (created != VolatileClass::None && created == volatileClass_)
    std::exchange(companion_, nullptr)->WriteStringValue(u"ValueCreator", name);
}

bool RegistryKey::ChangeKey(std::u16string_view relativePath) {
  if (!key_)
    return false;
  if (std::optional target = Navigate(*key_, relativePath))
    return OpenCurrentPath(std::move(*target), volatileClass_, OpenMode::Existing);
  Close();
  return false;
}

RegistryKey RegistryKey::OpenSubKey(std::u16string_view name) const {
  return key_ ? RegistryKey(Join(GetFullPath(), name), OpenMode::Existing) : RegistryKey();
}

CQVLString RegistryKey::GetRootName() const { return key_ ? CQVLString(RootName(key_->root)) : CQVLString(); }
CQVLString RegistryKey::GetPath() const { return key_ ? CQVLString(key_->path) : CQVLString(); }

CQVLString RegistryKey::GetFullPath() const {
  return key_ && !key_->path.empty() ? CQVLString(Join(GetRootName(), key_->path)) : GetRootName();
}

int64_t RegistryKey::GetSubKeyCount() const { return key_ ? CountOf(os::ListRegistrySubKeys(*key_)) : 0; }
int64_t RegistryKey::GetValueCount() const { return key_ ? CountOf(os::ListRegistryValues(*key_)) : 0; }

bool RegistryKey::EnumerateSubKeys(CTable1D<CQVLString>& names) const {
  return ListInto(key_ ? os::ListRegistrySubKeys(*key_) : std::nullopt, names);
}

bool RegistryKey::EnumerateValues(CTable1D<CQVLString>& names) const {
  return ListInto(key_ ? os::ListRegistryValues(*key_) : std::nullopt, names);
}

std::optional<RegistryValue> RegistryKey::Query(std::u16string_view name) const {
  return key_ ? os::QueryRegistryValue(*key_, name) : std::nullopt;
}

bool RegistryKey::ReadBinaryValue(std::u16string_view name, std::span<std::byte> buffer, size_t& size) const {
  const std::optional value = Query(name);
  if (!value || value->type != RegistryValueType::Binary)
    return false;
  size = value->data.size();
  if (size > buffer.size())
    return false;
  std::ranges::copy(value->data, buffer.begin());
  return true;
}

bool RegistryKey::ReadTextValue(std::u16string_view name, CQVLString& text) const {
  const RegistryValue value = Query(name).value_or(RegistryValue());
  switch (value.type) {
    case RegistryValueType::String:
    case RegistryValueType::ExpandString: text = CQVLString(value.Text()); return true;
    case RegistryValueType::MultiString: text = CQVLString(FormatMultiString(value)); return true;
    default: return false;
  }
}

// The real-time variant keeps the user's areas below the local machine's root.
bool RegistryKey::MayWrite() const {
  return key_->root == os::RegistryRoot::CurrentUser || WritesAllowedEverywhere() ||
         (realTimeVariant_ && key_->root == os::RegistryRoot::LocalMachine);
}

bool RegistryKey::Write(std::u16string_view name, const RegistryValue& value) {
  if (!key_ || !MayWrite() || !os::SetRegistryValue(*key_, name, value))
    return false;
  RecordValueCreator(name);
  return true;
}

bool RegistryKey::WriteStringValue(std::u16string_view name, std::u16string_view text) {
  return Write(name, RegistryValue::FromText(text));
}

bool RegistryKey::WriteExpandStringValue(std::u16string_view name, std::u16string_view text) {
  return Write(name, RegistryValue::FromText(text, RegistryValueType::ExpandString));
}

bool RegistryKey::WriteBinaryValue(std::u16string_view name, std::span<const std::byte> bytes) {
  return Write(name, RegistryValue::FromBytes(bytes));
}

bool RegistryKey::CreateSubKey(std::u16string_view name) {
  return key_ && os::RegistryKeyExists(*key_) &&
         os::CreateRegistryKey(key_->Below(WithoutTrailingBackslashes(name)), LifetimeOf(volatileClass_));
}

bool RegistryKey::DeleteValue(std::u16string_view name) {
  return key_ && os::DeleteRegistryValue(*key_, name);
}

bool RegistryKey::EmptySubKey(std::u16string_view name) {
  return key_ && LeadsDownwards(name) && EmptyKey(key_->Below(WithoutTrailingBackslashes(name)));
}

bool RegistryKey::DeleteSubKey(std::u16string_view name) {
  return EmptySubKey(name) && os::DeleteRegistryKey(key_->Below(WithoutTrailingBackslashes(name)));
}

bool RegistryKey::ClearCurrentUserVolatile() {
  if (!OpenCurrentUserRuntime(u"", OpenMode::Existing))
    return true;
  const bool emptied = EmptySubKey(u"Volatile");
  Close();
  return emptied;
}

bool RegistryKey::CopyValuesTo(std::u16string_view destinationPath) const {
  RegistryKey destination;
  if (!key_ || !(destination.Open(destinationPath, OpenMode::Existing) ||
                 destination.Open(destinationPath, OpenMode::Create)))
    return false;
  const Names names = os::ListRegistryValues(*key_);
  if (!names)
    return false;

  bool complete = true;
  for (const std::u16string& name : *names) {
    if (const std::optional value = CopiedForm(Query(name).value_or(RegistryValue())))
      complete &= destination.Write(name, *value);
  }
  return complete;
}

bool RegistryKey::CopyTreeTo(std::u16string_view destinationPath, std::u16string_view stopPrefix) const {
  if (key_ && std::u16string_view(GetFullPath()).starts_with(stopPrefix))
    return true;
  CTable1D<CQVLString> subKeys;
  if (!CopyValuesTo(destinationPath) || !EnumerateSubKeys(subKeys))
    return false;

  bool complete = true;
  for (const CQVLString& name : subKeys)
    complete &= OpenSubKey(name).CopyTreeTo(Join(destinationPath, name), stopPrefix);
  return complete;
}

bool RegistryKey::LockVolatileArea() {
  const std::u16string_view name = MutexNameOf(volatileClass_);
  if (volatileMutex_ || name.empty())
    return false;
  volatileMutex_ = os::AcquireNamedMutex(name);
  return volatileMutex_ != nullptr;
}

bool RegistryKey::UnlockVolatileArea() { return key_ && std::exchange(volatileMutex_, nullptr); }

}  // namespace qvl::cal
