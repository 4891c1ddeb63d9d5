// Environment values that the registry's key "Settings\Debug" may override.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/wide_string.h"

namespace qvl::cal {

// The environment variable of that name, but for three names, which are compared without case:
//   TEMP         first the registry's "TempFolder", if that directory exists
//   TRACEFOLDER  first the registry's "TraceFolder" likewise, and last whatever TEMP gives
//   QVL_PATH     first the variable QVL_PATH64
bool GetFamilyEnvironmentValue(CQVLString& value, std::u16string_view name);

// The path is a value's name, which sub-keys may precede. The current user's runtime area is asked before the
// local machine's.
bool ReadFamilyRegistryValue(std::u16string_view path, CQVLString& text);
bool ReadFamilyRegistryValue(std::u16string_view path, int64_t& number);

}  // namespace qvl::cal
