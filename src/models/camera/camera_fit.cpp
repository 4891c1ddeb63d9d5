#include "models/camera/camera_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "models/camera/camera_problem.h"
#include "models/camera/linear_estimates.h"
#include "models/camera/outlier_rejection.h"
#include "models/camera/pose_refinement.h"
#include "numeric/point_set.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

using Status = CalibrationStatus;

constexpr double kPixelPitchY = 0.01;  // sensor units per pixel
constexpr double kAssumedFocalScale = 1000;

// Below about 10 degrees of tilt, focal length and distance cannot be told apart.
constexpr double kMinimumTilt = 0.0152;  // 1 - cos(10 degrees)

// The distortions to start from, as the factors that they give the outermost point.
constexpr double kTrialDistortionFactors[] = {1, 1.01, 1.1, 2, 1 / 1.01, 1 / 1.1, 1 / 2.0};

// The world of the fit: (caller's world - centre) / radius.
struct WorldScale {
  Point3d centre;
  double radius = 0;

  RigidPose Unscaled(const RigidPose& worldToCamera) const {
    return {worldToCamera.rotation,
            radius * worldToCamera.translation - ApplyMatrix3x3(worldToCamera.rotation, centre)};
  }
};

std::vector<FitPoint> LoadSensorCoordinates(const CalibrationPointRecord& record, Point2d principalPoint,
                                            double pixelPitchX) {
  std::vector<FitPoint> points(record.pointCount);
  for (int64_t i = 0; i < record.pointCount; ++i) {
    const Point2d centred = record.pixelPoints[i] - principalPoint;
    points[i] = {{centred.x * pixelPitchX, centred.y * kPixelPitchY},
                 {record.worldPoints[i].x, record.worldPoints[i].y, record.worldZ[i]}};
  }
  return points;
}

WorldScale NormaliseWorld(std::span<FitPoint> points) {
  WorldScale scale;
  for (const FitPoint& point : points)
    scale.centre += point.world;
  scale.centre = scale.centre / static_cast<double>(points.size());
  for (const FitPoint& point : points)
    scale.radius = std::max(scale.radius, Length(point.world - scale.centre));
  for (FitPoint& point : points)
    point.world = scale.radius > 0 ? (point.world - scale.centre) / scale.radius : Point3d{};
  return scale;
}

// Of normalised points, whose line would pass through the origin and the outermost of them.
bool AreWorldPointsCollinear(FitPoints points) {
  constexpr double kTolerance = 1e-6;
  const Point3d direction = std::max_element(points.begin(), points.end(), [](const auto& a, const auto& b) {
                              return SquaredLength(a.world) < SquaredLength(b.world);
                            })->world;
  return std::all_of(points.begin(), points.end(), [&](const FitPoint& point) {
    return Length(Cross(point.world, direction)) < kTolerance;
  });
}

double LargestRadiusSquared(FitPoints points) {
  double largest = 0;
  for (const FitPoint& point : points)
    largest = std::max(largest, SquaredLength(point.sensor));
  return largest;
}

// A negative focal length means that a plane was tilted the wrong way. Points in space have no such choice:
// their world is left-handed.
bool ResolveNegativeFocalLength(bool planar, RigidPose& pose) {
  if (planar)
    ReverseTilt(pose);
  return planar;
}

Status EstimateFocalAndDistortion(FitPoints points, bool planar, CameraEstimate& camera) {
  RigidPose& pose = camera.worldToCamera;
  if (planar && std::abs(1 - std::abs(MatrixRow(pose.rotation, 2).z)) < kMinimumTilt)
    return Status::TooLittleTilt;

  const double outermost = 1 / LargestRadiusSquared(points);
  std::optional<FocalAndDepth> best;
  for (const double factor : kTrialDistortionFactors) {
    const double kappa = (factor - 1) * outermost;
    const std::optional<FocalAndDepth> trial = SolveFocalAndDepth(points, pose, kappa);
    if (trial && trial->cost < (best ? best->cost : std::numeric_limits<double>::max())) {
      best = trial;
      camera.kappa = kappa;
    }
  }
  if (!best || (best->focalLength < 0 && !ResolveNegativeFocalLength(planar, pose)))
    return Status::NumericalFailure;

  camera.focalLength = std::abs(best->focalLength);
  pose.translation.z = best->focalLength < 0 ? -best->depth : best->depth;
  RefineCamera(points, CameraProblemMode::DepthAndIntrinsics, camera);
  return Status::Calibrated;
}

// Only perspective tells a plane's tilt from the opposite one, and the focal length from the distance. It
// counts as seen when it stands three standard deviations above the noise that the fit leaves.
bool ShowsPerspective(FitPoints points, double cost) {
  constexpr double kSignificance = 3;
  const auto freedom = static_cast<double>(2 * points.size() - CCameraLeastSquaresProblem::kParameterCount);
  const std::optional<double> affineCost = CostWithoutPerspective(points);
  return !affineCost || *affineCost - cost > Square(kSignificance) * cost / freedom;
}

Status RefineAllParameters(FitPoints points, bool planar, CameraEstimate& camera) {
  const double cost = RefineCamera(points, CameraProblemMode::All, camera);
  if (!std::isfinite(cost))
    return Status::NumericalFailure;
  return planar && !ShowsPerspective(points, cost) ? Status::TooLittleTilt : Status::Calibrated;
}

Status EstimateDisplacedPose(FitPoints points, bool planar, CameraEstimate& camera) {
  const std::optional<FocalAndDepth> linear = SolveFocalAndDepth(points, camera.worldToCamera, camera.kappa);
  if (!linear || (linear->focalLength < 0 && !ResolveNegativeFocalLength(planar, camera.worldToCamera)))
    return Status::NumericalFailure;
  const std::optional<double> depth = EstimateMedianDepth(points, camera);
  if (!depth)
    return Status::NumericalFailure;
  camera.worldToCamera.translation.z = *depth;
  RefinePose(points, camera);
  return Status::Calibrated;
}

Status SolveCameraParameters(FitPoints points, bool planar, bool poseOnly, CameraEstimate& camera) {
  const std::optional<RigidPose> pose =
      planar ? EstimatePoseCoplanar(points) : EstimatePoseNonCoplanar(points);
  if (!pose)
    return planar ? Status::NumericalFailure : Status::DegeneratePoints;
  camera.worldToCamera = *pose;

  if (poseOnly)
    return EstimateDisplacedPose(points, planar, camera);
  const Status status = EstimateFocalAndDistortion(points, planar, camera);
  return status == Status::Calibrated ? RefineAllParameters(points, planar, camera) : status;
}

bool IsPlausible(const CameraEstimate& camera, const FitPoint& point) {
  const Point3d seen = ApplyPose(camera.worldToCamera, point.world);
  return IsFinite(seen) && seen.z > 0 && std::isfinite(camera.focalLength) && camera.focalLength > 0 &&
         std::isfinite(camera.kappa);
}

// Where the view shows next to no perspective, the fit can shrink its residuals by letting the focal length
// vanish and the distortion pull every point into the centre. Such a lens folds back within the points.
bool FoldsWithinPoints(const CameraEstimate& camera, FitPoints points) {
  return 1 + 3 * camera.kappa * LargestRadiusSquared(points) <= 0;
}

}  // namespace

std::optional<Point2d> ImageCentre(const CalibrationPointRecord& record) {
  if (record.imageSizeX == Q_DEFAULT || record.imageSizeY == Q_DEFAULT)
    return std::nullopt;
  return 0.5 *
         Point2d{static_cast<double>(record.imageSizeX) - 1, static_cast<double>(record.imageSizeY) - 1};
}

CalibrationStatus FitCameraModel(RunOperation operation, const Model3dSettings& settings,
                                 const CalibrationPointRecord& record, CameraParameterRecord& parameters,
                                 CoordinateSystemBlock& systems, Point2d imageOffset) {
  const bool poseOnly = IsDisplacement(operation);
  // A principal point in force is one of the calibrated image, whose pixels the descriptor's offsets lead
  // to, as they do in every conversion. The centre of the record's own image is one of the record's pixels.
  const bool takesPointInForce = poseOnly || parameters.HasPrincipalPoint();
  const Point2d principalPointInForce = parameters.PrincipalPointInForce();
  const std::optional<Point2d> principalPoint =
      takesPointInForce ? principalPointInForce - imageOffset : ImageCentre(record);
  if (!principalPoint || record.pointCount == 0)
    return Status::NumericalFailure;
  // Points that a camera sees on one line leave its pose free to turn; a restored record was never checked.
  if (ArePointsCollinear(record.pixelPoints))
    return Status::DegeneratePoints;

  const double pixelPitchX =
      kPixelPitchY * (parameters.Has(CameraValue::AspectRatio) ? parameters.aspectRatio : 1);
  std::vector<FitPoint> points = LoadSensorCoordinates(record, *principalPoint, pixelPitchX);
  const WorldScale scale = NormaliseWorld(points);
  if (AreWorldPointsCollinear(points))
    return Status::DegeneratePoints;

  const double focalScale =
      parameters.Has(CameraValue::FocalScale) ? parameters.focalScale : kAssumedFocalScale;
  CameraEstimate camera{.focalLength = focalScale * pixelPitchX};
  if (parameters.Has(CameraValue::Distortion))
    camera.kappa = parameters.distortion / Square(camera.focalLength);

  const Status status =
      poseOnly && settings.poseMethod == PoseMethod::RobustSearch
          ? RejectOutliers(points, !record.hasWorldZ, settings, camera.focalLength / pixelPitchX, camera)
          : SolveCameraParameters(points, !record.hasWorldZ, poseOnly, camera);
  if (status != Status::Calibrated)
    return status;
  if (!IsPlausible(camera, points.front()) || (!poseOnly && FoldsWithinPoints(camera, points)))
    return Status::NumericalFailure;

  if (!poseOnly) {
    parameters.focalScale = camera.focalLength / pixelPitchX;
    parameters.distortion = camera.kappa * Square(camera.focalLength);
    parameters.Mark(CameraValue::FocalScale);
    parameters.Mark(CameraValue::Distortion);
    const std::optional<Point2d> centre = ImageCentre(record);
    SetNominalValues(parameters, centre ? *centre + imageOffset : principalPointInForce);
  }
  systems.SetPose(CoordinateSystemValue::Camera, InvertedPoseCopy(scale.Unscaled(camera.worldToCamera)));
  systems.Define(CoordinateSystemValue::Camera);
  return Status::Calibrated;
}

void SetNominalValues(CameraParameterRecord& parameters, Point2d principalPoint) {
  if (!parameters.Has(CameraValue::AspectRatio))
    parameters.nominalAspectRatio = 1;
  parameters.nominalPrincipalPoint = principalPoint;
}

}  // namespace qvl::cal
