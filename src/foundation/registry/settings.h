#pragma once

#include <cstdint>

// The three values of the registry's section "General" that steer this module (docs/configuration.md). Each
// gives its default when the registry does not hold it, and may be asked for from any thread.
namespace qvl::cal {

// "UseInteractiveDialogs", default true. Read afresh at every call.
bool InteractiveDialogsEnabled();

// "RelativeAngleAlwaysCCWInImage" as Q_ENABLE or Q_DISABLE (the default). Read once per process.
int64_t ReadRelativeAngleSetting();

// "UseLibTiffRGBA": 0 never, 2 always, anything else (the default is 1) decides by image. Read from the
// shared configuration.
int32_t ReadLibTiffRgbaSetting();

}  // namespace qvl::cal
