/*
 * Corrects an image, or writes one of the two maps that would correct it, and then settles the
 * destination's calibration. An uncalibrated context gets a plain copy or an identity map.
 * Otherwise a corrected descriptor is started first, its geometry is computed, the pixels or map
 * are written from it, and only after success is the destination's calibration touched. A source
 * of constant pixel size goes through a single matrix, any other through the warp maps.
 */
#include "transform/image/image_correction.h"

#include "api/context/resolve.h"
#include "foundation/id_holder.h"
#include "platform/core/buffer_copy.h"
#include "platform/core/calibration_service.h"
#include "transform/image/corrected_geometry.h"
#include "transform/image/warp_maps.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

// The generator fills both maps at once, so the one that was not asked for goes into a scratch
// buffer of the same size and type. With MapX wanted, the scratch buffer takes the Y map. Returns
// false when that buffer cannot be allocated.
bool WriteMapOf(const image::WarpMatrix& matrix, const ImageCorrection& correction) {
  const core::ImageBufferInfo& wanted = *correction.destination;
  const auto other =
      CBufferIdHolder::Allocate(wanted.width, wanted.height, wanted.type, 1, core::ObjectType::Lut);
  if (!other)
    return false;
  const bool wantsX = correction.output == CorrectionOutput::MapX;
  image::GenerateWarpMaps(matrix, wantsX ? wanted : *other, wantsX ? *other : wanted,
                          correction.context->warpMapCache.FractionalBits());
  return true;
}

// The mode plays no part here. Any calibration the destination carried is removed after the copy,
// as it would not describe the new pixels.
bool TransformImageUncalibrated(const ImageCorrection& correction) {
  if (correction.output != CorrectionOutput::Image)
    return WriteMapOf(image::kIdentityWarp, correction);
  core::CopyBuffer(*correction.source, *correction.destination);
  core::RemoveCalibration(correction.destination->id);
  return true;
}

// Runs backwards, from destination to source: a corrected pixel goes to the world by the corrected
// transform, then to a source pixel by the source's inverse. Swapping the two arguments would give
// a different map.
image::WarpMatrix MatrixToSourceMap(const ImageCalibrationDescriptor& source,
                                    const ImageCalibrationDescriptor& corrected) {
  const PlanarTransform2x3 m =
      ComposePlanarTransforms(corrected.planarTransform, source.inversePlanarTransform);
  const auto narrow = core::Saturate<float>;
  return {narrow(m.m00), narrow(m.m01), narrow(m.m02), narrow(m.m10), narrow(m.m11), narrow(m.m12), 0, 0, 1};
}

// From one constant pixel size to another is an affine map, and needs no tables.
bool CorrectConstantPixelSizeImage(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  // Has to come before the matrix, which is built from the planar transform that this call
  // settles.
  if (!ComputeCorrectedGeometry(correction, corrected))
    return false;
  const image::WarpMatrix matrix = MatrixToSourceMap(*correction.sourceDescriptor, corrected);
  if (correction.output != CorrectionOutput::Image)
    return WriteMapOf(matrix, correction);
  image::Warp(*correction.source, *correction.destination, matrix, correction.resampling);
  return true;
}

// The destination's calibration, but for the geometry that the mode has yet to choose.
ImageCalibrationDescriptor StartCorrectedDescriptor(const ImageCorrection& correction) {
  // Relies on the destination having a descriptor attached, as the pointer is dereferenced
  // unchecked.
  if (correction.mode == CorrectionMode::UseDestination)
    return *GetAttachedDescriptor(correction.destination->id);
  ImageCalibrationDescriptor corrected = *correction.sourceDescriptor;
  corrected.imageOffsetX = corrected.imageOffsetY = 0;
  corrected.constantPixelSize = true;
  return corrected;
}

// What is attached has been through a record, which holds the reciprocals of the scales.
bool IsAlreadyAttached(QVL_ID image, ImageCalibrationDescriptor descriptor) {
  // Two divisions can change the last bit of a scale. Doing the same to this copy lets an
  // unchanged calibration compare equal, so it is not attached again.
  descriptor.scaleX = 1 / (1 / descriptor.scaleX);
  descriptor.scaleY = 1 / (1 / descriptor.scaleY);
  const ImageCalibrationDescriptor* current = GetAttachedDescriptor(image);
  return current != nullptr && DescriptorsEqual(*current, descriptor, /*compareImageOffsets=*/true);
}

void CalibrateDestination(const ImageCorrection& correction, const ImageCalibrationDescriptor& corrected) {
  const QVL_ID destination = correction.destination->id;
  // Tested before the output, so this operation removes the calibration from a map as well as from
  // an image.
  if (correction.operation == CorrectionOperation::LensDistortionOnly)
    return core::RemoveCalibration(destination);
  if (correction.output != CorrectionOutput::Image || correction.mode == CorrectionMode::UseDestination)
    return;
  if (!IsAlreadyAttached(destination, corrected))
    AttachDescriptor(destination, corrected);
}

}  // namespace

bool TransformImageWithCalibration(ImageCorrection correction) {
  if (!correction.context->model->calibrated)
    return TransformImageUncalibrated(correction);

  // Declared at this level because the descriptor pointer may refer into it until the function
  // ends. The correction is a copy, so redirecting its pointer leaves the caller's structure
  // alone.
  std::optional<ImageCalibrationDescriptor> storage;
  correction.sourceDescriptor =
      &DescriptorForModel(*correction.context, *correction.sourceDescriptor, storage);
  ImageCalibrationDescriptor corrected = StartCorrectedDescriptor(correction);
  const bool written = correction.sourceDescriptor->constantPixelSize
                           ? CorrectConstantPixelSizeImage(correction, corrected)
                           : CorrectImageThroughWarpMaps(correction, corrected);
  if (written)
    CalibrateDestination(correction, corrected);
  return written;
}

}  // namespace qvl::cal
