// Wide text is UTF-16; narrow text and paths are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvl::os {

// An unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// Nothing when the text has an unpaired surrogate, which no UTF-8 can carry: for a name that must be kept
// exactly, such as a path.
std::optional<std::string> ToWellFormedUtf8(std::u16string_view text);

// Nothing when the text is not well-formed UTF-8.
std::optional<std::u16string> FromUtf8(std::string_view text);

}  // namespace qvl::os
