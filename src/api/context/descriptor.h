#pragma once

#include <array>
#include <cstdint>

#include "api/context/coordinate_system_block.h"
#include "api/context/types.h"
#include "numeric/planar_transform.h"

namespace qvl::cal {

// The stamp of a descriptor whose coordinate systems no cache may be keyed on.
inline constexpr int64_t kNoStamp = -1;

// The calibration that travels with an image: the context that it belongs to, and its own copy of the
// coordinate systems. A context holds one too, which its images inherit. It is plain data: copy it by
// assignment. A new one has identity poses, with the relative and the tool system defined.
struct ImageCalibrationDescriptor : CoordinateSystemBlock {
  ImageCalibrationDescriptor() { definedSystems = kInitialSystems; }

  CoordinateSystemBlock& Block() { return *this; }
  const CoordinateSystemBlock& Block() const { return *this; }

  // Descriptors of one context with the same stamp, if it is not negative, have the same coordinate systems.
  int64_t changeStamp = kNoStamp;
  QVL_ID contextId = Q_NULL;

  // When set, the fields below are the whole calibration and the context's model is not asked.
  bool constantPixelSize = false;
  double scaleX = 1;  // world units per pixel
  double scaleY = 1;
  double zReference = kNotSet;  // of a depth map: z = grey level * zReference + extraValue
  double offsetX = 0;           // the world position of the outermost image's pixel (0, 0)
  double offsetY = 0;
  double extraValue = 0;
  double angle = 0;  // degrees

  // Where a region lies in the outermost image. These apply to every kind of calibration.
  int64_t imageOffsetX = 0;
  int64_t imageOffsetY = 0;

  // Pixels to relative coordinates and back. Derived, and kept up only while constantPixelSize is set.
  PlanarTransform2x3 planarTransform;
  PlanarTransform2x3 inversePlanarTransform;
};

// Identity poses, with the relative and the tool system defined.
void ResetDescriptorMatrices(ImageCalibrationDescriptor& descriptor);

// Puts back the defaults of everything but the coordinate systems.
void InitImageCalibrationDescriptor(ImageCalibrationDescriptor& descriptor);

// No calibration at all: the defaults, and no system defined.
void ResetDescriptor(ImageCalibrationDescriptor& descriptor);
bool IsDefaultDescriptor(const ImageCalibrationDescriptor& descriptor);

// Makes the descriptor a calibration of its own. Unless `keep`, it is reset first.
void SetDescriptorToDefaultUniform(ImageCalibrationDescriptor& descriptor, bool keep);

// Sets the offsets, scales and angle, and the planar transforms with them.
void SetDescriptorSimilarity(ImageCalibrationDescriptor& descriptor, const PlanarSimilarity& similarity);

// Moves the image offsets, as for a region of the image, and the planar transforms with them.
void SetDescriptorImageOffsets(ImageCalibrationDescriptor& descriptor, int64_t x, int64_t y);

// Whether offsets from a file are such as a control accepts, so that adding to them cannot overflow.
inline bool HasValidImageOffsets(const ImageCalibrationDescriptor& descriptor) {
  const auto fits = [](int64_t offset) {
    return offset >= -kLargestExactInteger && offset <= kLargestExactInteger;
  };
  return fits(descriptor.imageOffsetX) && fits(descriptor.imageOffsetY);
}

// Recomputes the planar transforms from the offsets, scales, angle and image offsets.
void UpdateDescriptorTransform(ImageCalibrationDescriptor& descriptor);

// The other way round: stores the transforms and derives the offsets, scales and angle from them. Like
// UpdateDescriptorTransform, these do nothing without a constant pixel size.
void SetDescriptorPlanarTransform(ImageCalibrationDescriptor& descriptor,
                                  const PlanarTransform2x3& worldToPixel,
                                  const PlanarTransform2x3& pixelToWorld);
void SetDescriptorPlanarTransform(ImageCalibrationDescriptor& descriptor,
                                  const PlanarTransform2x3& worldToPixel);

inline PlanarTransform2x3 InvertPlanarTransform(const PlanarTransform2x3& transform) {
  return InvertAffine2x3(transform);
}

// The six elements, row by row.
std::array<double, 6> ElementsOf(const PlanarTransform2x3& transform);

// Applies `first`, then `second`.
PlanarTransform2x3 ComposePlanarTransforms(const PlanarTransform2x3& first, const PlanarTransform2x3& second);

// What a pose does to x and y of the points with z = 0.
PlanarTransform2x3 PlanarPartOf(const RigidPose& pose);

bool CompareCoordinateSystems(const ImageCalibrationDescriptor& a, const ImageCalibrationDescriptor& b);
bool DescriptorsEqual(const ImageCalibrationDescriptor& a, const ImageCalibrationDescriptor& b,
                      bool compareImageOffsets);

// Makes the planar transforms follow the relative system to a new pose, which the caller then stores. False,
// with nothing changed, when the move leaves the system's XY plane. A descriptor without a constant pixel
// size takes any pose unless `force` asks for the same test.
bool ApplyPoseToDescriptor(ImageCalibrationDescriptor& descriptor, const RigidPose& pose, bool force);

// A move of an image's relative system, which its regions repeat.
struct RelativeMove {
  RigidPose oldInversePose;
  RigidPose newPose;
  bool keepsPlanarTransform = false;  // Q_DO_NOT_MODIFY_CORRECTED_INFO
};

// Brings the descriptor of a region at (dx, dy) up to date with its parent's image offsets and, when there is
// one, with a move of the parent's relative system.
void DeriveDescriptor(ImageCalibrationDescriptor& region, const ImageCalibrationDescriptor& parent,
                      const RelativeMove* move, int64_t dx, int64_t dy);

}  // namespace qvl::cal
