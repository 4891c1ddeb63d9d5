// Conversion of measured areas, lengths and angles between pixel and world units.
//
// `type` is a direction plus options. A null descriptor means the context's own. An uncalibrated context
// returns the value unchanged, and a value that cannot be converted gives nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "api/context/types.h"
#include "foundation/point.h"

namespace qvl::cal {

class CCalibrationContext;
struct ImageCalibrationDescriptor;

enum class ResultType : int64_t {
  Area = Q_MEASURED_AREA,
  LengthAlongX = Q_MEASURED_ALONG_X,
  LengthAlongY = Q_MEASURED_ALONG_Y,
  Length = Q_MEASURED_LENGTH,
  Angle = Q_ANGLE,  // degrees
};

// The first and last columns and rows of a box of pixels.
struct PixelRegion {
  int64_t x0, y0, x1, y1;
};

// With the calibration's mean scales, or for an angle in the middle of its points.
std::optional<double> TransformResultValue(const CCalibrationContext& context, int64_t type,
                                           ResultType resultType,
                                           const ImageCalibrationDescriptor* descriptor, double value);

std::optional<double> TransformResultInRegionValue(const CCalibrationContext& context, int64_t type,
                                                   ResultType resultType,
                                                   const ImageCalibrationDescriptor* descriptor,
                                                   const PixelRegion& region, double value);

// Angles only. The position is in the space that the angle comes from.
std::optional<double> TransformResultAtPositionValue(const CCalibrationContext& context, int64_t type,
                                                     ResultType resultType,
                                                     const ImageCalibrationDescriptor* descriptor,
                                                     Point2d position, double value);

}  // namespace qvl::cal
