#include "foundation/registry/registry_area.h"

#include <array>

#include "platform/os/caseless.h"

namespace qvl::cal {
namespace {

using os::RegistryRoot;

// By RegistryRoot.
constexpr std::array<std::u16string_view, 7> kRootNames = {
    u"HKEY_CLASSES_ROOT",   u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",   u"HKEY_USERS",
    u"HKEY_CURRENT_CONFIG", u"HKEY_DYN_DATA",     u"HKEY_PERFORMANCE_DATA"};

struct AreaDescription {
  RegistryArea area;
  std::u16string_view symbolicName;
  RegistryRoot root;
  std::u16string_view basePath;
  std::u16string_view realTimeBasePath;  // always below the local machine's root
  VolatileClass volatileClass;
};

constexpr AreaDescription kAreas[] = {
    {RegistryArea::LocalMachineRuntime, u"Q_QVL_HKEY_LOCAL_MACHINE_RUNTIME", RegistryRoot::LocalMachine,
     uR"(Software\Quorvel\Quorvel Vision Library\Runtime\)",
     uR"(Software\Quorvel\Quorvel Vision Library\RTX\Quorvel Vision Library\Runtime\)",
     VolatileClass::LocalMachineRuntime},
    {RegistryArea::CurrentUserRuntime, u"Q_QVL_HKEY_CURRENT_USER_RUNTIME", RegistryRoot::CurrentUser,
     uR"(Software\Quorvel\Quorvel Vision Library\Runtime\)",
     uR"(Software\Quorvel\Quorvel Vision Library\RTXUser\Quorvel Vision Library\Runtime\)",
     VolatileClass::CurrentUserRuntime},
    {RegistryArea::LocalMachineDevelopment, u"Q_QVL_HKEY_LOCAL_MACHINE_DEVELOPMENT",
     RegistryRoot::LocalMachine, uR"(Software\Quorvel\Quorvel Vision Library\Development\)",
     uR"(Software\Quorvel\Quorvel Vision Library\RTX\Quorvel Vision Library\Development\)",
     VolatileClass::LocalMachineDevelopment},
    {RegistryArea::CurrentUserDevelopment, u"Q_QVL_HKEY_CURRENT_USER_DEVELOPMENT", RegistryRoot::CurrentUser,
     uR"(Software\Quorvel\Quorvel Vision Library\Development\)",
     uR"(Software\Quorvel\Quorvel Vision Library\RTXUser\Quorvel Vision Library\Development\)",
     VolatileClass::CurrentUserDevelopment},
    {RegistryArea::LocalMachineImagingBoard, u"Q_QVL_HKEY_LOCAL_MACHINE_IMAGING_BOARD",
     RegistryRoot::LocalMachine, uR"(Software\Quorvel\Imaging Board\)",
     uR"(Software\Quorvel\Quorvel Vision Library\RTX\Imaging Board\)", VolatileClass::ImagingBoard},
    {RegistryArea::CurrentUserImagingBoard, u"", RegistryRoot::CurrentUser,
     uR"(Software\Quorvel\Imaging Board\)",
     uR"(Software\Quorvel\Quorvel Vision Library\RTXUser\Imaging Board\)", VolatileClass::None},
    {RegistryArea::CommonTools, u"Q_QVL_HKEY_COMMON_TOOLS_FOLDER", RegistryRoot::LocalMachine,
     uR"(Software\Wow6432Node\Quorvel\Quorvel Vision Tools\)",
     uR"(Software\Wow6432Node\Quorvel\Quorvel Vision Library\RTX\Quorvel Vision Tools\)",
     VolatileClass::LocalMachineDevelopment},
    {RegistryArea::LocalMachineRoot, u"Q_QVL_HKEY_LOCAL_MACHINE_ROOT", RegistryRoot::LocalMachine,
     uR"(Software\Quorvel\Quorvel Vision Library\)",
     uR"(Software\Quorvel\Quorvel Vision Library\RTX\Quorvel Vision Library\)",
     VolatileClass::LocalMachineRoot},
};

const AreaDescription* Describe(RegistryArea area) {
  const auto* description = std::ranges::find(kAreas, area, &AreaDescription::area);
  return description != std::end(kAreas) ? description : nullptr;
}

std::u16string_view WithoutOuterBackslashes(std::u16string_view path) {
  path = WithoutTrailingBackslashes(path);
  return path.empty() ? path : path.substr(path.find_first_not_of(u'\\'));
}

bool MentionsVolatile(std::u16string_view path) {
  return std::search(path.begin(), path.end(), kVolatileBranch.begin(), kVolatileBranch.end(),
                     [](char16_t found, char16_t sought) { return os::FoldCase(found) == sought; }) !=
         path.end();
}

bool IsAtOrBelow(std::u16string_view path, std::u16string_view branch) {
  return os::StartsWithIgnoringCase(path, branch) &&
         (path.size() == branch.size() || path[branch.size()] == u'\\' || path[branch.size()] == u'/');
}

}  // namespace

std::optional<RegistryRoot> FindRoot(std::u16string_view rootName) {
  for (size_t root = 0; root < kRootNames.size(); ++root) {
    if (os::EqualsIgnoringCase(kRootNames[root], rootName))
      return static_cast<RegistryRoot>(root);
  }
  return std::nullopt;
}

std::u16string_view RootName(RegistryRoot root) { return kRootNames[static_cast<size_t>(root)]; }

std::optional<RegistryArea> FindArea(std::u16string_view rootName) {
  for (const AreaDescription& description : kAreas) {
    if (!rootName.empty() && os::EqualsIgnoringCase(description.symbolicName, rootName))
      return description.area;
  }
  return std::nullopt;
}

std::optional<os::RegistryPath> BasePathOf(RegistryArea area, bool realTimeVariant) {
  const AreaDescription* description = Describe(area);
  if (!description)
    return std::nullopt;
  const RegistryRoot root = realTimeVariant ? RegistryRoot::LocalMachine : description->root;
  const std::u16string_view path = realTimeVariant ? description->realTimeBasePath : description->basePath;
  return os::RegistryPath{root, std::u16string(WithoutTrailingBackslashes(path))};
}

VolatileClass VolatileClassOf(RegistryArea area) {
  const AreaDescription* description = Describe(area);
  return description ? description->volatileClass : VolatileClass::None;
}

std::u16string_view MutexNameOf(VolatileClass volatileClass) {
  switch (volatileClass) {
    case VolatileClass::LocalMachineRuntime: return u"QVL_LOCAL_MACHINE_RUNTIME_VOLATILE_MUTEX";
    case VolatileClass::CurrentUserRuntime: return u"QVL_CURRENT_USER_RUNTIME_VOLATILE_MUTEX";
    case VolatileClass::LocalMachineDevelopment: return u"QVL_LOCAL_MACHINE_DEVELOPMENT_VOLATILE_MUTEX";
    case VolatileClass::CurrentUserDevelopment: return u"QVL_CURRENT_USER_DEVELOPMENT_VOLATILE_MUTEX";
    default: return {};
  }
}

VolatileResolution ResolveVolatileSubPath(RegistryArea area, std::u16string_view subPath) {
  if (IsAtOrBelow(WithoutOuterBackslashes(subPath), kVolatileBranch))
    return {.branchOf = area};
  return {.refused = MentionsVolatile(subPath)};
}

VolatileResolution ResolveVolatileFullPath(const os::RegistryPath& key, bool realTimeVariant, bool create) {
  const std::u16string_view path = WithoutOuterBackslashes(key.path);
  if (!MentionsVolatile(path))
    return {};
  for (const AreaDescription& candidate : kAreas) {
    if (candidate.root == key.root && candidate.volatileClass != VolatileClass::None &&
        IsAtOrBelow(path, BasePathOf(candidate.area, realTimeVariant)->Below(kVolatileBranch).path))
      return {.branchOf = candidate.area};
  }
  return {.refused = create || os::StartsWithIgnoringCase(path, kVolatileBranch)};
}

std::u16string_view WithoutTrailingBackslashes(std::u16string_view path) {
  return path.substr(0, path.find_last_not_of(u'\\') + 1);
}

}  // namespace qvl::cal
