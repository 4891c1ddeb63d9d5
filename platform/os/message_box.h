#pragma once

#include <string_view>

namespace qvl::os {

enum class MessageBoxStyle { Ok = 0 };
enum class MessageBoxButton { Ok = 1 };

// Writes "caption text" to stderr and never blocks. It does not allocate, because its job is to say that
// memory has run out; characters outside ASCII show as '?'.
MessageBoxButton ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                                MessageBoxStyle style = MessageBoxStyle::Ok);

}  // namespace qvl::os
