// What a restore accepts through the TIFF reader that a target fuzzes must answer soundly.
#pragma once

#include <qvl/qvlcal.h>

#include <cstdio>
#include <string>

#include "fuzzing.h"
#include "platform/core/application.h"
#include "tests/support/conversion_oracle.h"

namespace qvl::fuzz {

inline void RequireSoundRestore(const char* path, core::TiffReader reader) {
  QvlSetErrorHandler(nullptr, nullptr);
  core::SelectTiffReader(reader);
  const QVL_ID context = QcalRestoreA(path, Q_DEFAULT, Q_DEFAULT, nullptr);
  const int64_t code = QvlTakeError(nullptr, 0);
  Require(code == (context == Q_NULL ? Q_ERROR_INVALID_STREAM : 0), "a context or a stream error");
  if (context != Q_NULL) {
    const std::string fault = test::UnsoundAnswer(context);
    if (!fault.empty())
      std::fprintf(stderr, "An accepted calibration: %s\n", fault.c_str());
    Require(fault.empty(), "an accepted calibration answers soundly");
    QvlTakeError(nullptr, 0);
    QcalFree(context);
  }
  core::SelectTiffReader(core::TiffReader::LibTiff);
}

}  // namespace qvl::fuzz
