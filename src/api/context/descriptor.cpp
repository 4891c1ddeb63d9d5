/*
 * Keeps a descriptor's planar mapping in two forms that must agree: offsets, scales and angle, and
 * a pair of transforms between pixels and world. Setting the numbers rebuilds the transforms and
 * setting the transforms derives the numbers, in both cases only while constantPixelSize is set.
 * When the relative system moves, the mapping is expressed anew in the moved system, which works
 * only for moves within the plane. DeriveDescriptor applies all this to a region, and change
 * stamps let later comparisons skip the poses.
 */
#include "api/context/descriptor.h"

#include <algorithm>
#include <cmath>

#include "api/context/context.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;

constexpr double kPoseTolerance = 1e-12;
constexpr double kPlaneTolerance = 1e-5;
constexpr double kDepthMapLevels = 254;  // the span of an 8-bit depth map, less its value for missing data

std::array<double, 7> PlanarValuesOf(const ImageCalibrationDescriptor& d) {
  return {d.scaleX, d.scaleY, d.zReference, d.offsetX, d.offsetY, d.extraValue, d.angle};
}

void StoreSimilarity(ImageCalibrationDescriptor& descriptor, const PlanarSimilarity& similarity) {
  descriptor.offsetX = similarity.origin.x;
  descriptor.offsetY = similarity.origin.y;
  descriptor.scaleX = similarity.scaleX;
  descriptor.scaleY = similarity.scaleY;
  descriptor.angle = similarity.angle;
}

bool SystemsNearlyEqual(const CoordinateSystemBlock& a, const CoordinateSystemBlock& b) {
  return a.definedSystems == b.definedSystems &&
         std::ranges::all_of(kStoredSystems, [&](CoordinateSystemValue system) {
           // The masks are equal by now, so asking a alone is enough. Poses of undefined systems
           // are not compared.
           return !a.IsDefined(system) ||
                  (PosesNearlyEqual(a.Pose(system), b.Pose(system), kPoseTolerance) &&
                   PosesNearlyEqual(a.InversePose(system), b.InversePose(system), kPoseTolerance));
         });
}

// The length against which a shift along z counts as rounding: a depth map's range, or the camera's height.
double DepthScale(const ImageCalibrationDescriptor& descriptor) {
  // A zReference of 0.01 gives 2.54, so StaysInPlane accepts a shift along z of up to 0.0000254.
  if (descriptor.constantPixelSize && descriptor.zReference != kNotSet)
    return std::abs(descriptor.zReference) * kDepthMapLevels;
  // The camera's origin is absolute, and the inverse relative pose turns it into a height over the
  // relative system's plane.
  if (descriptor.IsDefined(Camera))
    return std::abs(ApplyPose(descriptor.InversePose(Relative), descriptor.Pose(Camera).translation).z);
  return 1;
}

bool StaysInPlane(const RigidPose& move, double depthScale) {
  const Matrix3x3& r = move.rotation;
  // These are all zero for a turn about z. A half turn about x leaves the first four at zero, but
  // r[8] is then -1 and the last tilt -2, so it is refused.
  const std::array tilts = {r[2], r[5], r[6], r[7], r[8] - 1};
  return std::ranges::all_of(tilts, [](double tilt) { return std::abs(tilt) <= kPlaneTolerance; }) &&
         (move.translation.z == 0 || std::abs(move.translation.z) <= depthScale * kPlaneTolerance);
}

}  // namespace

void ResetDescriptorMatrices(ImageCalibrationDescriptor& descriptor) {
  descriptor.Block() = ImageCalibrationDescriptor().Block();
}

void InitImageCalibrationDescriptor(ImageCalibrationDescriptor& descriptor) {
  const CoordinateSystemBlock systems = descriptor.Block();
  descriptor = {};
  descriptor.Block() = systems;
}

void ResetDescriptor(ImageCalibrationDescriptor& descriptor) {
  descriptor = {};
  // Leaves no system defined, whatever a new descriptor starts with; IsDefaultDescriptor tests for
  // this.
  descriptor.definedSystems = 0;
}

bool IsDefaultDescriptor(const ImageCalibrationDescriptor& descriptor) {
  return descriptor.contextId == Q_NULL && !descriptor.constantPixelSize && descriptor.definedSystems == 0 &&
         descriptor.imageOffsetX == 0 && descriptor.imageOffsetY == 0 &&
         PlanarValuesOf(descriptor) == PlanarValuesOf({});
}

void SetDescriptorToDefaultUniform(ImageCalibrationDescriptor& descriptor, bool keep) {
  if (!keep)
    ResetDescriptor(descriptor);
  // Also when it keeps its systems, the stamp goes: each context counts its own, and under the default
  // uniform calibration two kept ones could be equal with different systems.
  SetDescriptorContextId(descriptor, Q_DEFAULT_UNIFORM_CALIBRATION);
  // Must come after the reset and before the update, which does nothing without it.
  descriptor.constantPixelSize = true;
  UpdateDescriptorTransform(descriptor);
}

void SetDescriptorSimilarity(ImageCalibrationDescriptor& descriptor, const PlanarSimilarity& similarity) {
  StoreSimilarity(descriptor, similarity);
  UpdateDescriptorTransform(descriptor);
}

void SetDescriptorImageOffsets(ImageCalibrationDescriptor& descriptor, int64_t x, int64_t y) {
  descriptor.imageOffsetX = x;
  descriptor.imageOffsetY = y;
  UpdateDescriptorTransform(descriptor);
}

void UpdateDescriptorTransform(ImageCalibrationDescriptor& descriptor) {
  if (!descriptor.constantPixelSize)
    return;
  const PlanarSimilarity similarity = {
      {descriptor.offsetX, descriptor.offsetY}, descriptor.scaleX, descriptor.scaleY, descriptor.angle};
  const PlanarTransformPair transforms =
      BuildPlanarSimilarity(similarity, descriptor.imageOffsetX, descriptor.imageOffsetY);
  descriptor.planarTransform = transforms.forward;
  descriptor.inversePlanarTransform = transforms.inverse;
}

void SetDescriptorPlanarTransform(ImageCalibrationDescriptor& descriptor,
                                  const PlanarTransform2x3& worldToPixel,
                                  const PlanarTransform2x3& pixelToWorld) {
  if (!descriptor.constantPixelSize)
    return;
  descriptor.inversePlanarTransform = worldToPixel;
  descriptor.planarTransform = pixelToWorld;
  // Stores the numbers without UpdateDescriptorTransform, so the transforms stay exactly as given.
  // They must be each other's inverse, as the numbers come from worldToPixel alone.
  StoreSimilarity(descriptor,
                  DecomposePlanarSimilarity(worldToPixel, descriptor.imageOffsetX, descriptor.imageOffsetY));
}

void SetDescriptorPlanarTransform(ImageCalibrationDescriptor& descriptor,
                                  const PlanarTransform2x3& worldToPixel) {
  SetDescriptorPlanarTransform(descriptor, worldToPixel, InvertPlanarTransform(worldToPixel));
}

std::array<double, 6> ElementsOf(const PlanarTransform2x3& transform) {
  return {transform.m00, transform.m01, transform.m02, transform.m10, transform.m11, transform.m12};
}

PlanarTransform2x3 ComposePlanarTransforms(const PlanarTransform2x3& first,
                                           const PlanarTransform2x3& second) {
  // The product is second times first. If first adds 2 to x and second doubles it, shift.x is 4,
  // and x = 1 gives 2 + 4 = 6, the same as (1 + 2) * 2.
  const PlanarTransform2x3 &a = second, &b = first;
  const Point2d shift = ApplyPlanarTransform(second, {first.m02, first.m12});
  return {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11, shift.x,
          a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11, shift.y};
}

PlanarTransform2x3 PlanarPartOf(const RigidPose& pose) {
  const Matrix3x3& r = pose.rotation;
  return {r[0], r[1], pose.translation.x, r[3], r[4], pose.translation.y};
}

bool CompareCoordinateSystems(const ImageCalibrationDescriptor& a, const ImageCalibrationDescriptor& b) {
  // Equal stamps settle it without a look at the poses, but each context counts its own, so they
  // mean something only between descriptors of one context. Different stamps prove nothing, and
  // the poses decide.
  return (a.changeStamp >= 0 && a.changeStamp == b.changeStamp) || SystemsNearlyEqual(a, b);
}

bool DescriptorsEqual(const ImageCalibrationDescriptor& a, const ImageCalibrationDescriptor& b,
                      bool compareImageOffsets) {
  // islessgreater is false for NaN too, so a NaN on either side does not make two descriptors
  // differ.
  const auto neitherIsLess = [](double x, double y) { return !std::islessgreater(x, y); };
  return a.contextId == b.contextId && a.constantPixelSize == b.constantPixelSize &&
         std::ranges::equal(PlanarValuesOf(a), PlanarValuesOf(b), neitherIsLess) &&
         (!compareImageOffsets || (a.imageOffsetX == b.imageOffsetX && a.imageOffsetY == b.imageOffsetY)) &&
         CompareCoordinateSystems(a, b);
}

bool ApplyPoseToDescriptor(ImageCalibrationDescriptor& descriptor, const RigidPose& pose, bool force) {
  // With force, a descriptor without constantPixelSize still gets the plane test, but its
  // transforms stay as they are, since the setter returns early.
  if (!descriptor.constantPixelSize && !force)
    return true;
  // Goes from new relative coordinates through absolute ones to the old, so the descriptor must
  // still hold its old relative pose. If the system moves by 2 along x, the new x = 0 is the old x
  // = 2.
  const RigidPose newToOld = ComposePoses(pose, descriptor.InversePose(Relative));
  if (!StaysInPlane(newToOld, DepthScale(descriptor)))
    return false;
  SetDescriptorPlanarTransform(
      descriptor, ComposePlanarTransforms(PlanarPartOf(newToOld), descriptor.inversePlanarTransform));
  return true;
}

void DeriveDescriptor(ImageCalibrationDescriptor& region, const ImageCalibrationDescriptor& parent,
                      const RelativeMove* move, int64_t dx, int64_t dy) {
  SetDescriptorImageOffsets(region, parent.imageOffsetX + dx, parent.imageOffsetY + dy);
  if (!move)
    return;

  // A region whose relative system was moved on its own keeps its place in the parent's.
  const bool followsParent = PosesEqual(region.InversePose(Relative), move->oldInversePose);
  RigidPose pose = move->newPose;
  // From the region to absolute, into the parent's old system, and out through its new pose. With
  // the parent moved from x = 10 to 30 without turning, a region at 15 goes to 15 - 10 + 30 = 35.
  if (!followsParent)
    pose = ComposePoses(region.Pose(Relative), ComposePoses(move->oldInversePose, pose));
  // Has to precede SetPose, because the move is worked out from the old relative pose.
  if (!move->keepsPlanarTransform)
    ApplyPoseToDescriptor(region, pose, false);
  region.SetPose(Relative, pose);
  region.Define(Relative);

  // A shared stamp says that the systems are the same. A region that was associated again after its parent
  // holds the context's tool and camera of that time, and must not take its parent's.
  if (followsParent && SystemsNearlyEqual(region, parent))
    region.changeStamp = parent.changeStamp;
  else
    StampDescriptorVersion(region);
}

}  // namespace qvl::cal
