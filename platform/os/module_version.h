// A module of the family states its product version by exporting a text of up to four numbers:
//
//   extern "C" QVL_API const char QvlModuleVersion[] = "10.20.1.5";
//
// Modules are named as for SharedModule, and are loaded in order to be asked.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qvl::os {

struct ModuleVersion {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t build = 0;
  int64_t revision = 0;

  friend bool operator==(const ModuleVersion&, const ModuleVersion&) = default;
};

// Writes a terminated text, which is empty when the module has no version or the buffer is too small.
void GetModuleProductVersion(std::u16string_view moduleName, std::span<char16_t> buffer);

// A part that is missing, or does not begin with a number, is 0.
ModuleVersion ParseModuleVersion(std::u16string_view moduleName);

// A module without a version, or of major version 0, is a development build and passes any minimum.
bool ModuleVersionAtLeast(std::u16string_view moduleName, int64_t major, int64_t minor);

}  // namespace qvl::os
