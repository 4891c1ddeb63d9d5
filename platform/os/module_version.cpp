#include "platform/os/module_version.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "platform/os/shared_module.h"
#include "platform/os/text.h"

namespace qvl::os {

void GetModuleProductVersion(std::u16string_view moduleName, std::span<char16_t> buffer) {
  if (buffer.empty())
    return;
  const SharedModule module(moduleName);
  const std::string_view symbol = module.FindOwnData("QvlModuleVersion");
  std::u16string text = FromUtf8(symbol.substr(0, symbol.find('\0'))).value_or(u"");
  if (text.size() >= buffer.size())
    text.clear();
  std::copy_n(text.c_str(), text.size() + 1, buffer.begin());
}

ModuleVersion ParseModuleVersion(std::u16string_view moduleName) {
  constexpr size_t kCapacity = 32;
  constexpr int kDecimal = 10;
  std::array<char16_t, kCapacity> text{};
  GetModuleProductVersion(moduleName, text);

  ModuleVersion version;
  const std::array numbers = {&version.major, &version.minor, &version.build, &version.revision};
  std::istringstream parts(ToUtf8(text.data()));
  size_t count = 0;
  for (std::string part; count < numbers.size() && std::getline(parts, part, '.');) {
    // Each part is read as a 32-bit number, which stops at its largest or smallest value.
    if (!part.empty()) {
      *numbers[count++] =
          std::clamp<long long>(std::strtoll(part.c_str(), nullptr, kDecimal), INT32_MIN, INT32_MAX);
    }
  }
  return version;
}

bool ModuleVersionAtLeast(std::u16string_view moduleName, int64_t major, int64_t minor) {
  const ModuleVersion version = ParseModuleVersion(moduleName);
  return version.major == 0 || std::pair(version.major, version.minor) >= std::pair(major, minor);
}

}  // namespace qvl::os
