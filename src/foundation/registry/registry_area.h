#pragma once

#include <optional>
#include <string_view>

#include "platform/os/registry_store.h"

// The family's areas of the registry, and which paths lie in their volatile branches.
namespace qvl::cal {

enum class RegistryArea {
  LocalMachineRuntime = 1,
  CurrentUserRuntime,
  LocalMachineDevelopment,
  CurrentUserDevelopment,
  LocalMachineImagingBoard,
  CurrentUserImagingBoard,
  CommonTools,
  LocalMachineRoot,
};

// Says whose volatile branch a key lies in. Areas of one class share its mutex.
enum class VolatileClass {
  None = 0,
  LocalMachineRuntime = 1,
  CurrentUserRuntime = 2,
  LocalMachineDevelopment = 3,
  CurrentUserDevelopment = 4,
  ImagingBoard = 5,
  LocalMachineRoot = 7,
};

// The key of this name directly below an area is its volatile branch.
constexpr std::u16string_view kVolatileBranch = u"volatile";

std::optional<os::RegistryRoot> FindRoot(std::u16string_view rootName);
std::u16string_view RootName(os::RegistryRoot root);

// By a symbolic root name such as "Q_QVL_HKEY_LOCAL_MACHINE_RUNTIME".
std::optional<RegistryArea> FindArea(std::u16string_view rootName);

// Nothing for a number that is no area.
std::optional<os::RegistryPath> BasePathOf(RegistryArea area, bool realTimeVariant);
VolatileClass VolatileClassOf(RegistryArea area);

// Empty for a class without a mutex.
std::u16string_view MutexNameOf(VolatileClass volatileClass);

// The word "volatile" is reserved for the branches, so a path that uses it elsewhere may be refused.
struct VolatileResolution {
  bool refused = false;
  std::optional<RegistryArea> branchOf;
};

VolatileResolution ResolveVolatileSubPath(RegistryArea area, std::u16string_view subPath);
VolatileResolution ResolveVolatileFullPath(const os::RegistryPath& key, bool realTimeVariant, bool create);

std::u16string_view WithoutTrailingBackslashes(std::u16string_view path);

}  // namespace qvl::cal
