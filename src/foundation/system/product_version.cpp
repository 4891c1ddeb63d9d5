#include <qvl/qvl.h>

// This module's own version, as platform/os/module_version.h reads it.
extern "C" QVL_API const char QvlModuleVersion[] = QVL_VERSION;
