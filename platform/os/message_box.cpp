#include "platform/os/message_box.h"

#include <cstdio>

namespace qvl::os {

MessageBoxButton ShowMessageBox(std::u16string_view text, std::u16string_view caption, MessageBoxStyle) {
  constexpr char16_t kLastAscii = 0x7F;
  flockfile(stderr);
  for (const std::u16string_view piece :
       std::initializer_list<std::u16string_view>{caption, u" ", text, u"\n"}) {
    for (const char16_t character : piece)
      std::fputc(character <= kLastAscii ? character : '?', stderr);
  }
  funlockfile(stderr);
  return MessageBoxButton::Ok;
}

}  // namespace qvl::os
