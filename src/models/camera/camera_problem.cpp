/*
 * Refines a camera by least squares over eight parameters: three angles, a shift, the focal length
 * and kappa. RefineCamera packs an estimate into the parameter vector, runs the minimiser with
 * some parameters held, and unpacks the result. Each point gives two residuals, the projected
 * world point minus the undistorted sensor point, and the Jacobian holds their derivatives in the
 * same order. A change to the projection or the distortion therefore has to be made in both.
 */
#include "models/camera/camera_problem.h"

#include <algorithm>

#include "models/camera/euler_rotation.h"
#include "numeric/angle.h"
#include "numeric/rotation.h"

namespace qvl::cal {
namespace {

// Indexes the parameter vector, the masks and the Jacobian's columns alike. The angles and the
// shifts must each stay consecutive, as the Jacobian adds the axis number to the first of them.
enum Parameter { kAboutX, kAboutY, kAboutZ, kShiftX, kShiftY, kShiftZ, kFocalLength, kKappa };

using Mask = std::array<uint8_t, CCameraLeastSquaresProblem::kParameterCount>;

// A 1 lets the parameter move, a 0 holds it, in the order of Parameter.
constexpr Mask FreeParameters(CameraProblemMode mode) {
  switch (mode) {
    case CameraProblemMode::DepthAndIntrinsics: return {0, 0, 0, 0, 0, 1, 1, 1};
    case CameraProblemMode::Pose: return {1, 1, 1, 1, 1, 1, 0, 0};
    default: return {1, 1, 1, 1, 1, 1, 1, 1};
  }
}

EulerRotation RotationOf(ConstVectorView p) { return {p[kAboutX], p[kAboutY], p[kAboutZ]}; }

CameraEstimate CameraOf(ConstVectorView p) {
  return {{RotationOf(p).matrix, {p[kShiftX], p[kShiftY], p[kShiftZ]}}, p[kFocalLength], p[kKappa]};
}

// A point exactly beside the camera is taken to be just in front of it.
double Depth(Point3d cameraPoint) {
  // Only a depth of exactly 0 is replaced, to avoid dividing by it; negative depths pass
  // unchanged.
  constexpr double kSmallestDepth = 1e-5;
  return cameraPoint.z == 0 ? kSmallestDepth : cameraPoint.z;
}

double InverseDepth(Point3d cameraPoint) { return 1 / Depth(cameraPoint); }

}  // namespace

CCameraLeastSquaresProblem::CCameraLeastSquaresProblem(FitPoints points) : points_(points) {
  limits.maximumIterations = 40;
  limits.maximumStalls = 3;
  limits.relativeTolerance = 1e-6;
}

void CCameraLeastSquaresProblem::SetPoseParameters(const CameraEstimate& camera) {
  CEulerAnglesZYX euler;
  euler.EulerAnglesFromMatrix(camera.worldToCamera.rotation);
  // The angles come in degrees, while the parameters hold radians.
  const Point3d angles = kRadiansPerDegree * euler.WrapEulerAnglesDegrees();
  const Point3d shift = camera.worldToCamera.translation;
  parameters_ = {angles.x, angles.y, angles.z, shift.x, shift.y, shift.z, camera.focalLength, camera.kappa};
}

CameraEstimate CCameraLeastSquaresProblem::GetPoseParameters() const { return CameraOf(parameters_); }

void CCameraLeastSquaresProblem::RunCameraProblem(CameraProblemMode mode) {
  const Mask mask = FreeParameters(mode);
  MinimizeLeastSquares(parameters_, mask);
  // The solution becomes the new start, so a further run would go on from it.
  std::copy(solution().begin(), solution().end(), parameters_.begin());
}

void CCameraLeastSquaresProblem::Residuals(ConstVectorView parameters, CTable1D<double>& residuals) {
  const CameraEstimate camera = CameraOf(parameters);
  residuals.SetTableCount(2 * std::ssize(points_));
  double* residual = residuals.data();
  for (const FitPoint& point : points_) {
    const Point3d seen = ApplyPose(camera.worldToCamera, point.world);
    const Point2d projected = camera.focalLength / Depth(seen) * Point2d{seen.x, seen.y};
    const Point2d difference = projected - camera.Undistorted(point.sensor);
    *residual++ = difference.x;
    *residual++ = difference.y;
  }
}

// Fills all eight columns, whatever the mask holds fixed.
bool CCameraLeastSquaresProblem::Jacobian(ConstVectorView parameters, CDenseMatrix& jacobian,
                                          ParameterMask /*mask*/) {
  const EulerRotation rotation = RotationOf(parameters);
  const CameraEstimate camera = CameraOf(parameters);
  for (int64_t i = 0; i < std::ssize(points_); ++i) {
    const Point3d turned = ApplyMatrix3x3(rotation.matrix, points_[i].world);
    const Point3d seen = turned + camera.worldToCamera.translation;
    const double inverseDepth = InverseDepth(seen);
    const Point2d ideal = inverseDepth * Point2d{seen.x, seen.y};

    const VectorView rowX = jacobian[2 * i], rowY = jacobian[2 * i + 1];
    const auto setColumn = [&](int parameter, Point2d derivative) {
      rowX[parameter] = derivative.x;
      rowY[parameter] = derivative.y;
    };
    // The quotient rule for focalLength * x / z. With focal length 10 and a point at (1, 2, 20),
    // `ideal` is (0.05, 0.1), and a unit move in depth gives 0.5 * (-0.05, -0.1) = (-0.025,
    // -0.05).
    const auto projectedMove = [&](Point3d move) {
      return camera.focalLength * inverseDepth * (Point2d{move.x, move.y} - move.z * ideal);
    };
    for (int axis = 0; axis < 3; ++axis) {
      // A small turn moves a point by the cross product of axis and point. It takes the point
      // before the shift, which is added after the rotation and does not turn with it.
      setColumn(kAboutX + axis, projectedMove(Cross(rotation.axes[axis], turned)));
      setColumn(kShiftX + axis, projectedMove(MatrixRow(kIdentityRotation, axis)));
    }
    setColumn(kFocalLength, ideal);
    // Negative because the undistorted point is subtracted. A sensor point (3, 4) has squared
    // length 25 and gives (-75, -100).
    setColumn(kKappa, -SquaredLength(points_[i].sensor) * points_[i].sensor);
  }
  return true;
}

// Overwrites the camera whatever the cost turns out to be, so the caller has to judge the returned
// value. Even a held rotation passes through the angles and back.
double RefineCamera(FitPoints points, CameraProblemMode mode, CameraEstimate& camera) {
  CCameraLeastSquaresProblem problem(points);
  problem.SetPoseParameters(camera);
  problem.RunCameraProblem(mode);
  camera = problem.GetPoseParameters();
  return problem.cost();
}

}  // namespace qvl::cal
