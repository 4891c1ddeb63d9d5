#pragma once

#include <optional>
#include <string>

namespace qvl::cal {

enum class FilePrompt { Save, Restore, Load };

// Asks the user for a calibration file. Empty when dialogs are turned off, or the user cancels.
std::optional<std::u16string> ShowFileDialog(FilePrompt prompt);

}  // namespace qvl::cal
