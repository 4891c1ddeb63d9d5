/*
 * Calibrates a camera together with the robot that carries it, from several views of one grid.
 * Three steps run in a fixed order: the camera parameters are averaged over the views that can
 * give them, each view's pose is fitted again with that one mean camera, and the hand-eye solution
 * then places the robot base from the records. The steps share the active records and a local copy
 * of the camera parameters, which reaches the context only when the last step has succeeded.
 */
#include "models/robotics_model.h"

#include <algorithm>

#include "api/context/context.h"
#include "foundation/error_report.h"
#include "models/camera/camera_fit.h"
#include "models/camera/hand_eye_closed_form.h"
#include "models/camera/hand_eye_problem.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

using Status = CalibrationStatus;
using System = CoordinateSystemValue;
using Records = std::span<CalibrationPointRecord>;

Status ReportFailure(std::u16string_view message) {
  core::ReportError(nullptr, ErrorCode::CalibrationError, message);
  return Status::NumericalFailure;
}

// An empty list gives true as well, so the calibration ends before it would read the last record
// of no records.
bool AllToolPosesIdentity(Records records) {
  return std::all_of(records.begin(), records.end(), [](const CalibrationPointRecord& record) {
    return HasUnitDiagonalAndNoTranslation(record.coordinateSystems.InversePose(System::Tool));
  });
}

// The model's own settings are for displacements; these fits always use the defaults.
Status FitRecord(RunOperation operation, CalibrationPointRecord& record, CameraParameterRecord& intrinsics) {
  return FitCameraModel(operation, Model3dSettings{}, record, intrinsics, record.coordinateSystems);
}

// Gives `intrinsics` the mean over the views that are tilted enough to calibrate a camera by themselves.
Status FitCameraPerRecord(Records records, CameraParameterRecord& intrinsics) {
  // Each view is fitted from the same given values, so the result of one view does not become the
  // start of the next.
  const CameraParameterRecord given = intrinsics;
  double fitCount = 0, focalScaleSum = 0, pixelDistortionSum = 0;
  for (CalibrationPointRecord& record : records) {
    CameraParameterRecord fitted = given;
    const Status status = FitRecord(RunOperation::FullCalibration, record, fitted);
    if (status == Status::TooLittleTilt)
      continue;
    if (status != Status::Calibrated)
      return status;
    // Fields other than the focal scale and the distortion keep the values of the last view that
    // could be fitted.
    intrinsics = fitted;
    ++fitCount;
    focalScaleSum += fitted.focalScale;
    // Distortion is averaged per squared focal scale, then scaled back with the mean one. Focal
    // scales 2 and 4 with distortions 0.4 and 1.6 both add 0.1, so the mean focal scale 3 gets 0.1
    // * 9 = 0.9.
    pixelDistortionSum += fitted.distortion / Square(fitted.focalScale);
  }
  if (fitCount == 0)
    return Status::TooLittleTilt;
  intrinsics.focalScale = focalScaleSum / fitCount;
  intrinsics.distortion = pixelDistortionSum / fitCount * Square(intrinsics.focalScale);
  return Status::Calibrated;
}

// Views that were skipped for too little tilt are fitted here too, now with the mean camera. In
// this pass a view with any status but Calibrated ends the calibration.
Status ShareIntrinsicsAndRefitPoses(Records records, CameraParameterRecord& intrinsics) {
  for (CalibrationPointRecord& record : records)
    if (const Status status = FitRecord(RunOperation::DisplaceCamera, record, intrinsics);
        status != Status::Calibrated)
      return status;
  return Status::Calibrated;
}

Status SolveHandEye(Records records, CameraParameterRecord& intrinsics) {
  // The closed form gives the base pose that every record must hold before the least-squares
  // problem runs. Failure of either one ends in the same report.
  if (const std::optional<RigidPose> basePose = SolveHandEyeClosedForm(records)) {
    for (CalibrationPointRecord& record : records)
      ApplyRobotBasePlacement(record.coordinateSystems, *basePose);
    if (CRoboticsLeastSquaresProblem(records, intrinsics).RunHandEyeProblem())
      return Status::Calibrated;
  }
  return ReportFailure(
      u"Tool poses can't generate enough information to calibrate. Add more different poses to complete calibration.");
}

}  // namespace

void CRoboticsModel::Calibrate(RunOperation operation) {
  if (IsDisplacement(operation))
    CCameraModel::Calibrate(operation);
  else
    status = CalibrateRobotics();
}

CalibrationStatus CRoboticsModel::CalibrateRobotics() {
  const Records records = *ownerContext_.activeRecords;
  if (AllToolPosesIdentity(records))
    return ReportFailure(
        u"All tool poses are the same; the tool coordinate system must be set with QcalSetCoordinateSystem() for each grid.");

  CameraParameterRecord intrinsics = ownerContext_.cameraParameters;
  for (const auto step : {FitCameraPerRecord, ShareIntrinsicsAndRefitPoses, SolveHandEye})
    if (const Status outcome = step(records, intrinsics); outcome != Status::Calibrated)
      return outcome;

  ownerContext_.descriptor.Block() = records.back().coordinateSystems;
  ownerContext_.cameraParameters = intrinsics;
  return Status::Calibrated;
}

// A displacement has measured the camera alone, and its record holds no systems yet.
void CRoboticsModel::ApplyRecordDisplacement() {
  if (ownerContext_.activeRecords == &ownerContext_.displacementRecords)
    CCameraModel::ApplyRecordDisplacement();
  else
    ApplyRecordDisplacementToAll();
}

// The calibration has placed camera, tool and base in the system of each record's points.
void CRoboticsModel::ApplyRecordDisplacementToAll() {
  // Each pose is replaced by its composition, so a second run on the same records would compose it
  // again.
  for (CalibrationPointRecord& record : *ownerContext_.activeRecords) {
    CoordinateSystemBlock& systems = record.coordinateSystems;
    for (const System system : {System::Camera, System::Tool, System::RobotBase})
      systems.SetPose(system, ComposePoses(systems.Pose(system), systems.Pose(record.worldPointSystem)));
  }
  ownerContext_.descriptor.Block() = ownerContext_.LastRecord()->coordinateSystems;
}

}  // namespace qvl::cal
