#include "foundation/bindings/sibling_module.h"

namespace qvl::cal {

bool SiblingModuleBinding::LoadSiblingModule() {
  module_ = os::SharedModule(ModuleName());
  complete_ = static_cast<bool>(module_);
  if (complete_)
    Bind();
  if (!complete_)
    module_ = {};
  return complete_;
}

}  // namespace qvl::cal
