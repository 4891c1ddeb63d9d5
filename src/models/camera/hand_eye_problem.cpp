/*
 * Fits one robot correction, one camera correction and two lens values to all records at once. The
 * constructor fixes a starting camera pose per record; during a run only the parameter vector
 * varies, and poses and intrinsics are written back after the solver has finished. Residuals and
 * Jacobian build the same ray and plane hit for a point and walk records and points in the same
 * order, so that their rows match.
 */
#include "models/camera/hand_eye_problem.h"

#include <algorithm>
#include <cmath>

#include "models/camera/euler_rotation.h"
#include "models/camera/hand_eye_closed_form.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

using System = CoordinateSystemValue;

// Where each group of parameters begins.
enum Parameter {
  kRobotTurn = 0,
  kRobotShift = 3,
  kCameraTurn = 6,
  kCameraShift = 9,
  kFocalScale = 12,
  // Four groups of three fill slots 0 to 11, so this is slot 13, the last of kParameterCount.
  kDistortion
};

EulerRotation TurnAt(ConstVectorView p, int first) { return {p[first], p[first + 1], p[first + 2]}; }
Point3d ShiftAt(ConstVectorView p, int first) { return {p[first], p[first + 1], p[first + 2]}; }
RigidPose RobotCorrection(ConstVectorView p) {
  return {TurnAt(p, kRobotTurn).matrix, ShiftAt(p, kRobotShift)};
}
RigidPose CameraCorrection(ConstVectorView p) {
  return {TurnAt(p, kCameraTurn).matrix, ShiftAt(p, kCameraShift)};
}

// The camera's correction acts first, in camera coordinates, and the robot's last, in the grid's.
// Jacobian relies on this order when it splits the rotation into robot turn, record rotation and
// camera turn.
RigidPose CorrectedCameraPose(ConstVectorView parameters, const RigidPose& recordPose) {
  return ComposePoses(ComposePoses(CameraCorrection(parameters), recordPose), RobotCorrection(parameters));
}

// The length of a ray does not affect where it meets the plane, so nothing is divided by the focal
// scale. That leaves the ray linear in both lens parameters.
Point3d ViewingRay(ConstVectorView parameters, Point2d centred) {
  const Point2d undistorted = (1 + parameters[kDistortion] * SquaredLength(centred)) * centred;
  return {undistorted.x, undistorted.y, parameters[kFocalScale]};
}

// A viewing ray in the grid's coordinates, and how many times its length it runs to the plane Z = 0.
struct PlaneHit {
  // With the shift (10, 20, 100) and the turned ray (1, 0, -50), the reach is 2 and the point (12,
  // 20, 0).
  PlaneHit(const RigidPose& cameraToGrid, Point3d ray)
      : direction(ApplyMatrix3x3(cameraToGrid.rotation, ray)),
        reach(-cameraToGrid.translation.z / direction.z),
        point(PointOnPlane(cameraToGrid.translation, direction)) {}

  // P = t - (t_z / D) r, with the product taken before the division.
  static Point3d PointOnPlane(Point3d shift, Point3d ray) {
    return {shift.x - shift.z * ray.x / ray.z, shift.y - shift.z * ray.y / ray.z, 0};
  }

  // How far the hit moves when the ray's point there moves by `move`: it slides along the ray to the plane.
  Point2d Slide(Point3d move) const {
    // For the direction (0.5, 0, 1), a move of (0, 0, 2) gives (-1, 0).
    return Point2d{move.x, move.y} - move.z / direction.z * Point2d{direction.x, direction.y};
  }

  // Must stay declared ahead of the other two: members are initialised in declaration order, and
  // both are computed from this one.
  Point3d direction;
  double reach;
  Point3d point;
};

RigidPose MeanCameraOnTool(std::span<const CalibrationPointRecord> records) {
  // The rotation is a running sum here, so it has to start from zeros.
  RigidPose mean{.rotation = {}};
  for (const CalibrationPointRecord& record : records) {
    const CoordinateSystemBlock& systems = record.coordinateSystems;
    const RigidPose onTool = ComposePoses(systems.Pose(System::Camera), systems.InversePose(System::Tool));
    AddVectors(mean.rotation, onTool.rotation, mean.rotation);
    mean.translation += onTool.translation;
  }
  const double weight = 1 / static_cast<double>(records.size());
  ScaleVector(mean.rotation, weight, mean.rotation);
  mean.translation = weight * mean.translation;
  // An average of rotation matrices is in general not a rotation itself.
  OrthonormalizeIfNeeded(mean);
  return mean;
}

}  // namespace

CRoboticsLeastSquaresProblem::CRoboticsLeastSquaresProblem(std::span<CalibrationPointRecord> records,
                                                           CameraParameterRecord& intrinsics)
    : records_(records), intrinsics_(intrinsics) {
  limits.maximumIterations = 40;
  limits.maximumStalls = 8;
  limits.relativeTolerance = 1e-8;

  const RigidPose cameraOnTool = MeanCameraOnTool(records);
  for (const CalibrationPointRecord& record : records) {
    pointCount_ += record.pointCount;
    recordPoses_.push_back(ComposePoses(cameraOnTool, record.coordinateSystems.Pose(System::Tool)));
  }
}

auto CRoboticsLeastSquaresProblem::StartingParameters() const -> std::array<double, kParameterCount> {
  std::array<double, kParameterCount> start{};
  start[kFocalScale] = intrinsics_.focalScale;
  // The stored coefficient applies to coordinates divided by the focal scale. For -0.2 and a focal
  // scale of 1000 this gives -2e-7, and at a radius of 500 pixels both forms scale by 0.95. The
  // pose corrections stay zero, which means no correction.
  start[kDistortion] = intrinsics_.distortion / Square(intrinsics_.focalScale);
  return start;
}

bool CRoboticsLeastSquaresProblem::RunHandEyeProblem() {
  MinimizeLeastSquares(StartingParameters());
  const ConstVectorView result = solution();
  // Written as a negation so that NaN is rejected too, before anything is overwritten.
  if (!(result[kFocalScale] > 0))
    return false;

  intrinsics_.focalScale = result[kFocalScale];
  // Converts back with the refined focal scale, not the one the run started from.
  intrinsics_.distortion = result[kDistortion] * Square(result[kFocalScale]);
  const RigidPose robotCorrection = RobotCorrection(result);
  for (size_t i = 0; i < records_.size(); ++i) {
    CoordinateSystemBlock& systems = records_[i].coordinateSystems;
    // The tool keeps its pose in the base and so receives the same correction as the camera.
    // Afterwards the records share one camera-on-tool pose: the camera correction followed by the
    // mean.
    ApplyRobotBasePlacement(systems, ComposePoses(systems.Pose(System::RobotBase), robotCorrection));
    systems.SetPose(System::Camera, CorrectedCameraPose(result, recordPoses_[i]));
  }
  return true;
}

Point2d CRoboticsLeastSquaresProblem::Centred(Point2d pixel) const {
  const Point2d centred = pixel - intrinsics_.PrincipalPointInForce();
  // Dividing y by the aspect ratio lets one focal scale serve both axes.
  return {centred.x, centred.y / intrinsics_.AspectRatioInForce()};
}

void CRoboticsLeastSquaresProblem::Residuals(ConstVectorView parameters, CTable1D<double>& residuals) {
  // The count was summed in the constructor, so the records' point counts must not change before a
  // run ends.
  residuals.SetTableCount(2 * pointCount_);
  double* residual = residuals.data();
  for (size_t j = 0; j < records_.size(); ++j) {
    const CalibrationPointRecord& record = records_[j];
    const RigidPose cameraToGrid = CorrectedCameraPose(parameters, recordPoses_[j]);
    for (int64_t i = 0; i < record.pointCount; ++i) {
      const PlaneHit hit(cameraToGrid, ViewingRay(parameters, Centred(record.pixelPoints[i])));
      *residual++ = hit.point.x - record.worldPoints[i].x;
      *residual++ = hit.point.y - record.worldPoints[i].y;
    }
  }
}

// Fills all columns whatever the mask. The matrix is not sized here and must arrive with two rows
// per point.
bool CRoboticsLeastSquaresProblem::Jacobian(ConstVectorView parameters, CDenseMatrix& jacobian,
                                            ParameterMask /*mask*/) {
  const EulerRotation robotTurn = TurnAt(parameters, kRobotTurn),
                      cameraTurn = TurnAt(parameters, kCameraTurn);
  const Point3d robotShift = ShiftAt(parameters, kRobotShift);
  int64_t row = 0;
  for (size_t j = 0; j < records_.size(); ++j) {
    const CalibrationPointRecord& record = records_[j];
    const RigidPose cameraToGrid = CorrectedCameraPose(parameters, recordPoses_[j]);
    const Matrix3x3 mountToGrid = MultiplyMatrix3x3(robotTurn.matrix, recordPoses_[j].rotation);
    // The residuals' points: a record emptied of its points keeps its tables.
    for (int64_t i = 0; i < record.pointCount; ++i) {
      const Point2d centred = Centred(record.pixelPoints[i]);
      const PlaneHit hit(cameraToGrid, ViewingRay(parameters, centred));
      const VectorView rowX = jacobian[row++], rowY = jacobian[row++];
      // Takes the hit's movement in space at a fixed reach and stores its effect within the plane.
      const auto setColumn = [&](int parameter, Point3d move) {
        const Point2d derivative = hit.Slide(move);
        rowX[parameter] = derivative.x;
        rowY[parameter] = derivative.y;
      };
      for (int axis = 0; axis < 3; ++axis) {
        const Point3d cameraAxis = ApplyMatrix3x3(mountToGrid, cameraTurn.axes[axis]);
        // The robot's shift follows its turn, so the lever arm starts at that shift.
        setColumn(kRobotTurn + axis, Cross(robotTurn.axes[axis], hit.point - robotShift));
        setColumn(kRobotShift + axis, MatrixColumn(kIdentityRotation, axis));
        // The camera's shift is unaffected by its turn, so only the ray swings, about the axis
        // carried into the grid.
        setColumn(kCameraTurn + axis, hit.reach * Cross(cameraAxis, hit.direction));
        setColumn(kCameraShift + axis, MatrixColumn(mountToGrid, axis));
      }
      const Point2d perDistortion = SquaredLength(centred) * centred;
      // The focal scale is the ray's z component, hence the third column.
      setColumn(kFocalScale, hit.reach * MatrixColumn(cameraToGrid.rotation, 2));
      setColumn(kDistortion,
                hit.reach * ApplyMatrix3x3(cameraToGrid.rotation, {perDistortion.x, perDistortion.y, 0}));
    }
  }
  return true;
}

}  // namespace qvl::cal
