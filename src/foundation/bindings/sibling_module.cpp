/*
 * Loads a module by name and keeps it only if each required function was found.
 */
#include "foundation/bindings/sibling_module.h"

#include "platform/os/module_version.h"

namespace qvl::cal {

bool SiblingModuleBinding::LoadSiblingModule() {
  module_ = os::SharedModule(ModuleName());
  // Must be set before Bind, because Require can only turn it from true to false.
  complete_ = static_cast<bool>(module_);
  if (complete_)
    Bind();
  // Tested again since Bind may have cleared it.
  if (!complete_)
    module_ = {};
  return complete_;
}

bool CheckSiblingModuleVersion(const SiblingModuleBinding& binding, int64_t major, int64_t minor) {
  return os::ModuleVersionAtLeast(binding.ModuleName(), major, minor);
}

}  // namespace qvl::cal
