#include "foundation/registry/settings.h"

#include <qvl/qvl.h>

#include "foundation/registry/configuration.h"

namespace qvl::cal {

bool InteractiveDialogsEnabled() {
  return RegistryConfiguration().ReadConfigInt(ConfigSectionIndex::General, u"UseInteractiveDialogs", 1) != 0;
}

int64_t ReadRelativeAngleSetting() {
  static const int64_t setting = [] {
    const int32_t enabled = GetSharedRegistryConfiguration()->ReadConfigInt(
        ConfigSectionIndex::General, u"RelativeAngleAlwaysCCWInImage", 0);
    ReleaseSharedRegistryConfiguration();
    return enabled != 0 ? Q_ENABLE : Q_DISABLE;
  }();
  return setting;
}

int32_t ReadLibTiffRgbaSetting() {
  return GetSharedRegistryConfiguration()->ReadConfigInt(ConfigSectionIndex::General, u"UseLibTiffRGBA", 1);
}

}  // namespace qvl::cal
