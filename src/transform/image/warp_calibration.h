// The calibration of an image that is a warp of a calibrated one. A grid of destination pixels is carried
// through the warp and the source's calibration; the pairs of pixel and world point are what a fit needs.
#pragma once

#include <cstdint>

#include "api/context/context.h"
#include "platform/core/buffer.h"

namespace qvl::cal {

// Bounds the memory that a caller's counts can ask for.
inline constexpr int64_t kMaximumWarpSamples = int64_t{1} << 24;

// Where a projective warp is sampled, by the sign of its denominator.
enum class DenominatorSign : int64_t {
  Positive = Q_POSITIVE_DENOMINATOR,
  Negative = Q_NEGATIVE_DENOMINATOR,
  Any = Q_POSITIVE_DENOMINATOR | Q_NEGATIVE_DENOMINATOR,
};

struct WarpCalibrationJob {
  const CCalibrationContext* sourceContext;
  const ImageCalibrationDescriptor* sourceDescriptor;
  CCalibrationContext* destinationContext;
  Point2d offset;  // the sampled region, in destination pixels
  Point2d size;
  int64_t rows;  // at least 2 each, and at most kMaximumWarpSamples together
  int64_t columns;
};

// Each calibrates the destination context, or reports a calibration error and returns false.
bool WarpCalibrationIdentity(const WarpCalibrationJob& job);

// The coefficients are a matrix of 2 or 3 rows and 3 columns.
bool WarpCalibrationFromPolynomial(const WarpCalibrationJob& job, const core::ImageBufferInfo& coefficients,
                                   DenominatorSign sign);

// The tables are warp maps of one type and size.
bool WarpCalibrationFromLut(const WarpCalibrationJob& job, const core::ImageBufferInfo& tableX,
                            const core::ImageBufferInfo& tableY, int fractionalBits);

}  // namespace qvl::cal
