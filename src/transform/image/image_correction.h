// Image correction: the relative plane Z = 0, resampled so that every pixel has the same world size.
#pragma once

#include "api/context/context.h"
#include "platform/core/buffer.h"
#include "platform/image/warp.h"

namespace qvl::cal {

enum class CorrectionOperation : int64_t {
  All = Q_CORRECT_ALL,
  LensDistortionOnly = Q_CORRECT_LENS_DISTORTION_ONLY,
};

enum class CorrectionOutput { Image, MapX, MapY };

// For a map, the destination has the context's map type. With CorrectionMode::UseDestination it has a
// calibration of constant pixel size.
struct ImageCorrection {
  CCalibrationContext* context;
  const core::ImageBufferInfo* source;
  const ImageCalibrationDescriptor* sourceDescriptor;
  const core::ImageBufferInfo* destination;
  CorrectionMode mode;
  CorrectionOperation operation;
  CorrectionOutput output;
  image::Resampling resampling;
};

// Writes the destination and gives it the calibration that describes it. On failure it reports why, leaves
// the destination alone and returns false.
bool TransformImageWithCalibration(ImageCorrection correction);

constexpr core::SampleType MapTypeOf(WarpMapFormat format) {
  return format == WarpMapFormat::Bits32 ? core::SampleType::Int32 : core::SampleType::Int16;
}

}  // namespace qvl::cal
