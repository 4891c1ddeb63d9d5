#include "platform/os/file_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/os/text.h"

namespace qvl::os {
namespace {

// A dialog's window is the terminal of the standard input. There is none for a process in the background,
// which would be stopped by reading from it.
std::optional<int> FindDialogOwnerWindow() {
  if (isatty(STDIN_FILENO) == 0)
    return std::nullopt;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp() ? std::optional(STDIN_FILENO) : std::nullopt;
}

// The end-of-file key gives no answer, even after some characters.
std::string Ask(const std::string& prompt) {
  std::fputs(prompt.c_str(), stderr);
  std::string answer;
  for (int byte = std::getchar(); byte != '\n'; byte = std::getchar()) {
    if (byte == EOF) {
      std::clearerr(stdin);  // Otherwise every later read would end at once, the application's own included.
      return {};
    }
    answer += static_cast<char>(byte);
  }
  return answer;
}

bool Confirm(const std::string& question) { return Ask(question + " [y/N] ").find_first_of("yY") == 0; }

std::string FirstPatterns(std::u16string_view filter) {
  filter.remove_prefix(std::min(filter.find(u'\0') + 1, filter.size()));
  return ToUtf8(filter.substr(0, filter.find(u'\0')));
}

void AddExtension(std::filesystem::path& name, const std::string& patterns) {
  const std::string extension = std::filesystem::path(patterns.substr(0, patterns.find(';'))).extension();
  if (!name.has_extension() && extension != ".*")
    name += extension;
}

}  // namespace

std::optional<std::u16string> AskForFileName(const FileDialog& dialog) {
  if (!FindDialogOwnerWindow())
    return std::nullopt;
  const std::string patterns = FirstPatterns(dialog.filter);
  const std::string suggestion = dialog.initialName.empty() ? "" : ", such as " + ToUtf8(dialog.initialName);
  const std::string prompt = ToUtf8(dialog.title) + " (" + patterns + suggestion + "; nothing to cancel): ";
  for (std::filesystem::path name = Ask(prompt); !name.empty(); name = Ask(prompt)) {
    std::error_code ignored;
    if (dialog.purpose == FileDialogPurpose::Open) {
      if (std::filesystem::exists(name, ignored))
        return FromUtf8(name.string());
      std::fprintf(stderr, "%s does not exist.\n", name.c_str());
      continue;
    }
    AddExtension(name, patterns);
    if (!std::filesystem::exists(name, ignored) || Confirm(name.string() + " exists. Replace it?"))
      return FromUtf8(name.string());
  }
  return std::nullopt;
}

}  // namespace qvl::os
