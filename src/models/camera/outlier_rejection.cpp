#include "models/camera/outlier_rejection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/error_report.h"
#include "models/camera/linear_estimates.h"
#include "models/camera/pose_refinement.h"
#include "models/camera/robust_search.h"
#include "numeric/angle.h"
#include "numeric/scalar.h"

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
    // The lens term in pixels' units: k (x^2 + y^2) of the normalised point is kappa r^2 of the sensor's.
    const Point2d normalised = point.sensor / camera.focalLength;
    const double lens = 1 + Square(camera.focalLength) * camera.kappa * SquaredLength(normalised);
    const Point3d ray{lens * normalised.x, lens * normalised.y, 1};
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
    errors.push_back(cosine >= 1 ? 0 : 1 - cosine);
  }
  return errors;
}

// Counted from 1.
double NthSmallest(std::span<const double> values, int64_t n) {
  std::vector<double> ranked(values.begin(), values.end());
  std::nth_element(ranked.begin(), ranked.begin() + (n - 1), ranked.end());
  return ranked[n - 1];
}

double UncheckedOutlierThreshold(std::span<const double> errors, const Model3dSettings& settings,
                                 double focalScale) {
  constexpr int64_t kReferenceRank = 3;
  const double value = settings.outlierThreshold;
  switch (settings.outlierThresholdType) {
    case OutlierThresholdType::Ratio: return value * NthSmallest(errors, kReferenceRank);
    case OutlierThresholdType::Angle: return 1 - std::cos(DegreesToRadians(value));
    case OutlierThresholdType::Pixels: {
      // The value is a distance in pixels at the centre of the image.
      const double root = std::sqrt(Square(value) + Square(focalScale));
      return root > 0 ? 1 - focalScale / root : 0;
    }
  }
  return 0;
}

// A threshold below 0, or none at all, keeps only the points that lie exactly on their rays.
double ComputeOutlierThreshold(std::span<const double> errors, const Model3dSettings& settings,
                               double focalScale) {
  const double threshold = UncheckedOutlierThreshold(errors, settings, focalScale);
  return threshold >= 0 ? threshold : 0;
}

std::vector<FitPoint> SelectInliers(FitPoints points, std::span<const double> errors, double threshold) {
  std::vector<FitPoint> inliers;
  for (size_t i = 0; i < points.size(); ++i)
    if (errors[i] <= threshold)
      inliers.push_back(points[i]);
  return inliers;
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

// A small, noisy sample can misjudge the distance badly, so the linear estimate of all inliers competes.
void RefinePoseOnInliers(FitPoints inliers, bool planar, CameraEstimate& camera) {
  RefinePose(inliers, camera, EstimatePoseLinearly(inliers, planar, camera));
}

// The pose of a noisy sample can be too rough to judge the other points by: a few that happen to agree with
// it would pass for the inliers. So it is first fitted, some times over, to the better half of the points.
void SettlePose(FitPoints points, std::span<const Sighting> sightings, bool planar, int64_t outlierCount,
                CameraEstimate& camera) {
  constexpr int kRounds = 3;
  constexpr int64_t kFewestTrusted = 6;
  const int64_t trusted =
      std::min(std::ssize(points) - outlierCount, std::max(std::ssize(points) / 2, kFewestTrusted));
  if (trusted < kFewestTrusted)
    return;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<double> errors = MeasureErrors(sightings, camera.worldToCamera);
    RefinePoseOnInliers(SelectInliers(points, errors, NthSmallest(errors, trusted)), planar, camera);
  }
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
    SettlePose(points, sightings, planar, settings.outlierCount, camera);
    const std::vector<double> errors = MeasureErrors(sightings, camera.worldToCamera);
    inliers = SelectInliers(points, errors, ComputeOutlierThreshold(errors, settings, focalScale));
    if (inliers.size() < kFewestInliers)
      return CalibrationStatus::TooFewInliers;
  }
  RefinePoseOnInliers(allowsOutliers ? inliers : points, planar, camera);
  return CalibrationStatus::Calibrated;
}

}  // namespace qvl::cal
