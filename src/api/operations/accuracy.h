// How well a context's model reproduces its calibration points.
#pragma once

#include <cstdint>

#include "api/context/context.h"

namespace qvl::cal {

// Pixel errors compare the pixel points with the projected world points. World errors compare the world
// points with the converted pixel points, or, for points in space, with their pixels' viewing rays. Points
// that cannot be converted are left out. The values are the kind's bits in errorValidityFlags.
enum class CalibrationErrorKind : uint64_t {
  Pixel = Q_RECORD_MEAN_PIXEL_ERROR | Q_RECORD_MAX_PIXEL_ERROR,
  World = Q_RECORD_MEAN_WORLD_ERROR | Q_RECORD_MAX_WORLD_ERROR,
};

// Fills the context's error tables of one kind.
void ComputeCalibrationErrors(CCalibrationContext& context, CalibrationErrorKind kind);

// These compute what is out of date. A record that does not exist, and a context that is not calibrated,
// have errors of 0.
ErrorSummary GetRecordPixelError(CCalibrationContext& context, int64_t recordIndex);
ErrorSummary GetRecordWorldError(CCalibrationContext& context, int64_t recordIndex);
ErrorSummary GetOverallError(CCalibrationContext& context, CalibrationErrorKind kind);

// Sets axisFlipped from a wide triangle of the latest record's points. False when they hold none, or it
// cannot be converted.
bool DetectAxisFlip(CCalibrationContext& context);

}  // namespace qvl::cal
