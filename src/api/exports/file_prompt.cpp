/*
 * Shows the save, load or restore dialog for calibration files, unless dialogs are turned off.
 */
#include "api/exports/file_prompt.h"

#include <string_view>

#include "foundation/registry/settings.h"
#include "platform/os/file_dialog.h"

namespace qvl::cal {

std::optional<std::u16string> ShowFileDialog(FilePrompt prompt) {
  using namespace std::string_view_literals;
  if (!InteractiveDialogsEnabled())
    return std::nullopt;
  // The filter holds embedded NULs; the sv suffix keeps its full length, where a plain literal
  // would end at the first.
  if (prompt == FilePrompt::Save)
    return os::AskForFileName(
        {os::FileDialogPurpose::Save, u"Save Calibration context", u"Calibration File\0*.qca\0"sv});
  return os::AskForFileName(
      {os::FileDialogPurpose::Open,
       prompt == FilePrompt::Load ? u"Load Calibration context" : u"Restore Calibration context",
       u"Calibration File\0*.cal; *.qca\0"sv});
}

}  // namespace qvl::cal
