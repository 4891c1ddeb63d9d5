// Restores a context from an input file, a stream or an image, and uses whatever comes of it.
#include <qvl/qvlcal.h>
#include <qvl/qvlio.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzzing.h"
#include "platform/core/application.h"
#include "platform/core/objects.h"
#include "tests/support/conversion_oracle.h"
#include "tests/support/stored_value_oracle.h"

namespace {

using qvl::fuzz::Require;

int64_t TakeErrorCode() { return QvlTakeError(nullptr, 0); }

void ConvertPoints(QVL_ID contextOrImage) {
  const std::array x = {0.0, 320.5, -1e4, 1e300};
  const std::array y = {0.0, 240.25, 3e3, 1.0};
  std::array<double, x.size()> convertedX;
  std::array<double, x.size()> convertedY;
  for (const int64_t direction : {Q_FROM_PIXELS, Q_TO_PIXELS})
    QcalTransformCoordinateList(contextOrImage, direction, x.size(), x.data(), y.data(), convertedX.data(),
                                convertedY.data());
  for (const int64_t type : {Q_UNITS_PER_PIXEL_X, Q_RELATIVE_ANGLE, Q_AXES_ALIGNED, Q_OVERALL_MAX_PIXEL_ERROR,
                             Q_OVERALL_MAX_WORLD_ERROR, Q_RECORD_MEAN_PIXEL_ERROR, Q_RECORD_POINT_COUNT})
    QcalInquire(contextOrImage, type, nullptr);
  TakeErrorCode();
}

void RequireNoFault(const std::string& fault, const char* what) {
  if (!fault.empty())
    std::fprintf(stderr, "An accepted calibration: %s\n", fault.c_str());
  Require(fault.empty(), what);
  TakeErrorCode();
}

// Whatever is taken as a calibration must bring its pixels back from the world, and answer no infinity or
// NaN.
void RequireSoundAnswers(QVL_ID contextOrImage) {
  RequireNoFault(qvl::test::UnsoundAnswer(contextOrImage), "an accepted calibration answers soundly");
}

// Nor may it answer a value that the value's control refuses. Its control is given each, which leaves it.
void RequireTakenValues(QVL_ID contextOrImage) {
  RequireNoFault(qvl::test::RefusedValue(contextOrImage), "an accepted value is one that its control takes");
}

void SaveAndLoad(QVL_ID context) {
  int64_t size = 0;
  QcalStreamA(nullptr, Q_DEFAULT, Q_INQUIRE_SIZE_BYTE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, &size);
  std::vector<uint8_t> block(size);
  QcalStreamA(block.data(), Q_DEFAULT, Q_STORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
  Require(TakeErrorCode() == 0, "a restored context can be saved");
  QcalStreamA(block.data(), Q_DEFAULT, Q_LOAD, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
  if (TakeErrorCode() == 0)
    RequireSoundAnswers(context);
}

void Restore(const char* path, int64_t controlFlag) {
  const QVL_ID context = QcalRestoreA(path, Q_DEFAULT, controlFlag, nullptr);
  Require(TakeErrorCode() == (context == Q_NULL ? Q_ERROR_INVALID_STREAM : 0), "a context or a stream error");
  if (context == Q_NULL)
    return;
  RequireSoundAnswers(context);
  RequireNoFault(qvl::test::UnstableSave(context), "a save restores to the same bytes");
  RequireTakenValues(context);
  ConvertPoints(context);
  SaveAndLoad(context);
  // Finishes an accumulation, if the context was saved in one.
  QcalList(context, nullptr, nullptr, nullptr, nullptr, nullptr, 0, Q_FULL_CALIBRATION, Q_DEFAULT);
  ConvertPoints(context);
  QcalFree(context);
}

void Import(const char* path) {
  const QVL_ID image = QbufImport(path, Q_QVL + Q_WITH_CALIBRATION);
  Require(TakeErrorCode() == (image == Q_NULL ? Q_ERROR_INVALID_STREAM : 0), "an image or a stream error");
  if (image == Q_NULL)
    return;
  RequireSoundAnswers(image);
  RequireTakenValues(image);
  ConvertPoints(image);
  QvlFree(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qvl::core::TiffReader;
  QvlSetErrorHandler(nullptr, nullptr);
  const qvl::fuzz::InputFile input({data, size});
  const int64_t objectsBefore = qvl::core::LiveObjectCount();

  qvl::core::SelectTiffReader(TiffReader::LibTiff);
  Restore(input.path(), Q_DEFAULT);
  if (size > 0 && data[0] == 'I') {  // The family's reader takes little-endian files only.
    qvl::core::SelectTiffReader(TiffReader::Family);
    Restore(input.path(), Q_EMBEDDED_CONTEXT);
  }
  Import(input.path());
  Require(qvl::core::LiveObjectCount() == objectsBefore, "no ID left behind");
  return 0;
}
