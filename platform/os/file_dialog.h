#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvl::os {

enum class FileDialogPurpose {
  Open,  // the file must exist
  Save,  // asks before an existing file is overwritten
};

struct FileDialog {
  FileDialogPurpose purpose = FileDialogPurpose::Open;
  std::u16string_view title;
  // Pairs of a description and its patterns, each ended by a null: u"Text\0*.txt\0All\0*.*\0".
  std::u16string_view filter;
  std::u16string_view initialName;
};

// Asks for a file name on the terminal. A name for saving that has no extension gets that of the filter's
// first pattern. Nothing when the user gives no name, and at once when the process has no terminal.
std::optional<std::u16string> AskForFileName(const FileDialog& dialog);

}  // namespace qvl::os
