// What a restore accepts through the TIFF reader that a target fuzzes must answer soundly, hold only values
// that their controls take, and save what restores to the same bytes.
#pragma once

#include <qvl/qvlcal.h>

#include <cstdio>
#include <string>
#include <utility>

#include "fuzzing.h"
#include "platform/core/application.h"
#include "tests/support/conversion_oracle.h"
#include "tests/support/stored_value_oracle.h"

namespace qvl::fuzz {

inline void RequireSoundRestore(const char* path, core::TiffReader reader) {
  QvlSetErrorHandler(nullptr, nullptr);
  core::SelectTiffReader(reader);
  const QVL_ID context = QcalRestoreA(path, Q_DEFAULT, Q_DEFAULT, nullptr);
  const int64_t code = QvlTakeError(nullptr, 0);
  Require(code == (context == Q_NULL ? Q_ERROR_INVALID_STREAM : 0), "a context or a stream error");
  if (context != Q_NULL) {
    // The last may change the context: it gives every value back to its control.
    const std::pair<std::string, const char*> checks[] = {
        {test::UnsoundAnswer(context), "an accepted calibration answers soundly"},
        {test::UnstableSave(context), "a save restores to the same bytes"},
        {test::RefusedValue(context), "an accepted value is one that its control takes"}};
    for (const auto& [fault, what] : checks) {
      if (!fault.empty())
        std::fprintf(stderr, "An accepted calibration: %s\n", fault.c_str());
      Require(fault.empty(), what);
    }
    QvlTakeError(nullptr, 0);
    QcalFree(context);
  }
  core::SelectTiffReader(core::TiffReader::LibTiff);
}

}  // namespace qvl::fuzz
