#include "models/camera/outlier_rejection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/error_report.h"
#include "models/camera/camera_problem.h"
#include "models/camera/linear_estimates.h"
#include "models/camera/robust_search.h"
#include "numeric/angle.h"

namespace qvl::cal {
namespace {

constexpr size_t kFewestInliers = 4;

bool CheckOutlierThreshold(const Model3dSettings& settings) {
  if (settings.outlierThresholdType == OutlierThresholdType::Ratio && !(settings.outlierThreshold > 1))
    return Refuse(
        nullptr, ErrorCode::ParameterError,
        u"When determining outliers using a threshold of type Q_RATIO, the threshold value must be greater than 1.0.");
  if (settings.outlierThresholdType == OutlierThresholdType::Angle &&
      settings.outlierThreshold > kHalfTurnDegrees)
    return Refuse(
        nullptr, ErrorCode::ParameterError,
        u"When determining outliers using a threshold of type Q_ANGLE, the threshold value must not be greater than 180.0.");
  return true;
}

std::vector<Sighting> CastRays(FitPoints points, const CameraEstimate& camera) {
  std::vector<Sighting> sightings;
  sightings.reserve(points.size());
  for (const FitPoint& point : points) {
    const Point2d ideal = camera.Undistorted(point.sensor) / camera.focalLength;
    const Point3d ray{ideal.x, ideal.y, 1};
    sightings.push_back({point.world, ray / Length(ray)});
  }
  return sightings;
}

// An error is 1 - cos of the angle between a point's ray and its direction from the camera.
std::vector<double> MeasureErrors(std::span<const Sighting> sightings, const RigidPose& worldToCamera) {
  std::vector<double> errors;
  errors.reserve(sightings.size());
  for (const Sighting& sighting : sightings) {
    const Point3d seen = ApplyPose(worldToCamera, sighting.world);
    const double cosine = Dot(seen, sighting.ray) / Length(seen);
    errors.push_back(std::isnan(cosine) ? 1 : std::max(1 - cosine, 0.0));
  }
  return errors;
}

double ComputeOutlierThreshold(std::vector<double> errors, const Model3dSettings& settings,
                               double focalScale) {
  // The errors of exact data are rounding, or zero, and no multiple of them is a fair threshold.
  constexpr double kRoundingLevel = 1e-14;
  const double value = settings.outlierThreshold;
  switch (settings.outlierThresholdType) {
    case OutlierThresholdType::Ratio:
      std::nth_element(errors.begin(), errors.begin() + 2, errors.end());
      return std::max(kRoundingLevel, value * errors[2]);
    case OutlierThresholdType::Angle: return 1 - std::cos(DegreesToRadians(value));
    case OutlierThresholdType::Pixels: return 1 - focalScale / std::hypot(value, focalScale);
  }
  return 0;
}

std::vector<FitPoint> SelectInliers(FitPoints points, std::span<const double> errors, double threshold) {
  std::vector<FitPoint> inliers;
  for (size_t i = 0; i < points.size(); ++i)
    if (errors[i] <= threshold)
      inliers.push_back(points[i]);
  return inliers;
}

// The pose of the same plane, tilted the other way against the line of sight to its centre.
RigidPose MirroredAlongSight(const RigidPose& pose) {
  const Point3d sight = pose.translation / Length(pose.translation);
  const auto reflect = [sight](Point3d axis) { return axis - 2 * Dot(axis, sight) * sight; };
  const Point3d x = reflect(MatrixColumn(pose.rotation, 0)), y = reflect(MatrixColumn(pose.rotation, 1));
  const Point3d z = Cross(x, y);
  return {{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z}, pose.translation};
}

std::optional<RigidPose> EstimatePoseLinearly(FitPoints points, bool planar, CameraEstimate camera) {
  const std::optional<RigidPose> pose =
      planar ? EstimatePoseCoplanar(points) : EstimatePoseNonCoplanar(points);
  if (!pose)
    return std::nullopt;
  camera.worldToCamera = *pose;
  camera.worldToCamera.translation.z = EstimateMedianDepth(points, camera).value_or(0);
  return camera.worldToCamera;
}

// Under weak perspective a small, noisy sample misjudges the distance, or takes the target for its mirror
// image in depth, and the refinement does not find its way from there. So it also starts from the linear
// estimate of all inliers and from a plane's opposite tilt, and the best fit is kept.
void RefinePoseOnInliers(FitPoints inliers, bool planar, CameraEstimate& camera) {
  double lowestCost = RefineCamera(inliers, CameraProblemMode::Pose, camera);
  const auto tryStart = [&](const RigidPose& start) {
    CameraEstimate rival{start, camera.focalLength, camera.kappa};
    const double cost = RefineCamera(inliers, CameraProblemMode::Pose, rival);
    if (cost < lowestCost && rival.worldToCamera.translation.z > 0) {
      lowestCost = cost;
      camera = rival;
    }
  };
  if (const std::optional<RigidPose> linear = EstimatePoseLinearly(inliers, planar, camera))
    tryStart(*linear);
  if (planar)
    tryStart(MirroredAlongSight(camera.worldToCamera));
}

}  // namespace

CalibrationStatus RejectOutliers(FitPoints points, bool planar, const Model3dSettings& settings,
                                 double focalScale, CameraEstimate& camera) {
  const bool allowsOutliers = settings.outlierCount > 0;
  if (allowsOutliers && !CheckOutlierThreshold(settings))
    return CalibrationStatus::InvalidThreshold;

  const std::vector<Sighting> sightings = CastRays(points, camera);
  const std::optional<RigidPose> pose = RobustModelSearch(settings, sightings);
  if (!pose)
    return CalibrationStatus::NumericalFailure;
  camera.worldToCamera = *pose;

  std::vector<FitPoint> inliers;
  if (allowsOutliers) {
    const std::vector<double> errors = MeasureErrors(sightings, *pose);
    inliers = SelectInliers(points, errors, ComputeOutlierThreshold(errors, settings, focalScale));
    if (inliers.size() < kFewestInliers)
      return CalibrationStatus::TooFewInliers;
  }
  RefinePoseOnInliers(allowsOutliers ? inliers : points, planar, camera);
  return CalibrationStatus::Calibrated;
}

}  // namespace qvl::cal
