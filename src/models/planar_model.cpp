/*
 * Tells which descriptors the planar models accept, and derives the rigid motions between a
 * descriptor's relative system and the calibration's world, reusing them while the descriptor
 * matches the cached one.
 */
#include "models/planar_model.h"

#include <cmath>

#include "api/context/context.h"
#include "numeric/angle.h"

namespace qvl::cal {

using enum CoordinateSystemValue;

bool CPlanarModel::AcceptsImageCalibration(const ImageCalibrationDescriptor& descriptor) const {
  return descriptor.constantPixelSize || (IsPlanarPose(descriptor.Pose(Relative)) &&
                                          HasUnitDiagonalAndNoTranslation(descriptor.Pose(Camera)) &&
                                          HasUnitDiagonalAndNoTranslation(descriptor.Pose(RobotBase)));
}

Point2d CPlanarModel::ToolDisplacement(const ImageCalibrationDescriptor& descriptor) const {
  // Without a record the displacement counts from zero, so it is the descriptor's own translation.
  const CalibrationPointRecord* const record = ownerContext_.LastRecord();
  const Point3d atCalibration = record ? GetPoseTranslation(record->coordinateSystems) : Point3d{};
  const Point3d displacement = GetPoseTranslation(descriptor) - atCalibration;
  return {displacement.x, displacement.y};
}

void CCalibrationModel2d::PrepareRelativeOrigin(const ImageCalibrationDescriptor& descriptor) {
  // Set on every call, because a cache match returns before the rest.
  imageOffset_ = {static_cast<double>(descriptor.imageOffsetX), static_cast<double>(descriptor.imageOffsetY)};
  if (originCache_.Matches(descriptor))
    return;

  const Point2d tool = ToolDisplacement(descriptor);
  const TranslationAndAngle relative = GetPoseTranslationAndAngle(descriptor.Pose(Relative));
  // A relative origin at (12, 3) with the tool moved by (5, 0) gives (7, 3). At 90 degrees the
  // relative point (1, 0) then lands on (7, 4).
  const Point2d origin = Point2d{relative.translation.x, relative.translation.y} - tool;
  const double c = std::cos(DegreesToRadians(relative.angle)), s = std::sin(DegreesToRadians(relative.angle));
  relativeToWorld_ = {c, -s, origin.x, s, c, origin.y};
  worldToRelative_ = InvertAffine2x3(relativeToWorld_);
  originCache_.Remember(descriptor);
}

}  // namespace qvl::cal
