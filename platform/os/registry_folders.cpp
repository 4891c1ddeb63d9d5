#include "platform/os/registry_folders.h"

#include <cstdlib>

namespace qvl::os {
namespace {

namespace fs = std::filesystem;

// A set-user-ID program is not steered by its caller's environment.
fs::path Variable(const char* name) {
  const char* value = secure_getenv(name);
  return value ? value : "";
}

// The XDG convention ignores a relative path.
fs::path Below(const char* variable, const fs::path& folder, const fs::path& otherwise = {}) {
  const fs::path base = Variable(variable);
  return base.is_absolute() ? base / folder : otherwise;
}

fs::path UnlessMoved(const fs::path& usual, const fs::path& belowMoved = {}) {
  const fs::path moved = Variable("QVL_REGISTRY_DIR");
  return moved.empty() ? usual : moved / belowMoved;
}

}  // namespace

fs::path MachineRegistryFolder() { return UnlessMoved("/etc/qvl"); }

fs::path UserRegistryFolder() {
  return UnlessMoved(Below("XDG_CONFIG_HOME", "qvl", Below("HOME", ".config/qvl")));
}

fs::path RuntimeRegistryFolder() {
  return UnlessMoved(Below("XDG_RUNTIME_DIR", "qvl", "/run/qvl"), "volatile");
}

}  // namespace qvl::os
