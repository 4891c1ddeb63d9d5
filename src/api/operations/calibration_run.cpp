#include "api/operations/calibration_run.h"

#include "api/context/resolve.h"
#include "api/operations/accuracy.h"
#include "foundation/error_report.h"
#include "foundation/measure.h"
#include "grid/grid_acquisition.h"
#include "models/model_3d.h"
#include "numeric/point_set.h"
#include "persist/context/save_restore.h"

namespace qvl::cal {
namespace {

using System = CoordinateSystemValue;

// Returns the effective operation: FullCalibration or a displacement.
RunOperation BeginCalibrationRun(CCalibrationContext& context, RunOperation operation, bool createRecord) {
  if (operation == RunOperation::SwitchToLinearInterpolation)
    RecreateCalibrationModel(context, CalibrationMode::LinearInterpolation);
  else if (operation == RunOperation::SwitchToPerspective)
    RecreateCalibrationModel(context, CalibrationMode::Perspective);

  if (IsDisplacement(operation)) {
    context.activeRecords = &context.displacementRecords;
  } else {
    context.activeRecords = &context.calibrationRecords;
    context.displacementRecords.clear();
  }

  const bool wasAccumulating = context.accumulateState == AccumulateState::Accumulating;
  if (!wasAccumulating)
    context.activeRecords->clear();
  if (operation == RunOperation::Accumulate)
    context.accumulateState = AccumulateState::Accumulating;
  else
    context.accumulateState = wasAccumulating ? AccumulateState::Completed : AccumulateState::None;

  if (createRecord) {
    context.activeRecords->emplace_back().worldPointSystem = context.worldPointSystem;
    context.warpMapCache.Invalidate();
    // The error figures belong to the calibration that this run replaces, and must not outlive it.
    context.errorValidityFlags = 0;
    context.model->calibrated = false;
  }
  context.model->status = CalibrationStatus::InProgress;
  return IsDisplacement(operation) ? operation : RunOperation::FullCalibration;
}

// The fit hands the context the systems of the last record. If that grid had a height, its relative system
// is the lifted one, which was only for that grid's own call.
void CompleteFromEarlierRecords(CCalibrationContext& context, RunOperation operation) {
  const PosePair relative = context.descriptor.Slot(System::Relative);
  CompleteCalibration(context, operation, nullptr);
  if (const CalibrationPointRecord* const last = context.LastRecord(); last && last->gridOffsetZ != 0) {
    context.descriptor.Slot(System::Relative) = relative;
    MarkDescriptorChanged(context, context.descriptor);
  }
}

// An accumulation is completed from its earlier records even when the last input fails. A record that is kept
// takes the systems of its own shot, also when it comes too early to complete the accumulation: it stays for
// the next completion, and without its tool pose that completion would fit the robot to a wrong motion.
void FinishCalibrationCall(CCalibrationContext& context, RunOperation operation, bool recordCreated) {
  const AccumulateState state = context.accumulateState;
  if (state != AccumulateState::None && recordCreated)
    context.LastRecord()->coordinateSystems = context.descriptor.Block();

  if (state == AccumulateState::Completed &&
      std::ssize(*context.activeRecords) < context.model->GetMinimumAccumulationCount()) {
    core::ReportError(
        nullptr, ErrorCode::ParameterError,
        u"Not enough calls to QcalGrid() or QcalList() with Q_ACCUMULATE to complete the calibration.");
    context.accumulateState = AccumulateState::Accumulating;
  } else if (state != AccumulateState::Accumulating && recordCreated) {
    CompleteCalibration(context, operation, nullptr);
  } else if (state == AccumulateState::Completed) {
    CompleteFromEarlierRecords(context, operation);
  }
}

// A failed displacement leaves the calibration as it was, but for the status that says why it failed.
void EndCalibrationRun(CCalibrationContext& context, RunOperation operation) {
  if (IsDisplacement(operation) && !context.model->calibrated &&
      context.accumulateState == AccumulateState::None) {
    const CalibrationStatus failure = context.model->status;
    RollBackSessionSnapshot(context);
    context.model->status = failure;
  }
  context.runSnapshot.SetTableCount(0);
}

bool IsUsable(CCalibrationContext& context, const CalibrationPointRecord& record) {
  const auto holdsMeasures = [](Point2d point) { return HoldsMeasures(point); };
  if (!std::ranges::all_of(record.pixelPoints, holdsMeasures) ||
      !std::ranges::all_of(record.worldPoints, holdsMeasures) ||
      !std::ranges::all_of(record.worldZ, IsMeasure)) {
    context.model->status = CalibrationStatus::NumericalFailure;
    return Refuse(nullptr, ErrorCode::InvalidParameter, u"Invalid input data.");
  }
  if (ArePointsCollinear(record.pixelPoints)) {
    context.model->status = CalibrationStatus::DegeneratePoints;
    return Refuse(nullptr, ErrorCode::ParameterError, u"Calibration points must not be all collinear.");
  }
  return true;
}

// Fills the run's new record, or removes it.
bool StoreCalibrationPointList(CCalibrationContext& context, const CalibrationPointList& points,
                               RunOperation operation) {
  if (context.model->HasEnoughPoints(points.count, operation, points.worldZ != nullptr)) {
    CalibrationPointRecord& record = *context.LastRecord();
    StorePointList(record, points.count, points.pixelX, points.pixelY, points.worldX, points.worldY,
                   points.worldZ);
    if (IsUsable(context, record))
      return true;
  } else {
    // Not left in progress: a calibration that a failed displacement keeps could not be restored from its
    // save.
    if (context.accumulateState == AccumulateState::None)
      context.model->status = CalibrationStatus::NotCalibrated;
    core::ReportError(nullptr, ErrorCode::ParameterError,
                      u"Invalid number of calibration points for the selected calibration mode.");
  }
  context.activeRecords->pop_back();
  return false;
}

// Grid detection yields points with Z = 0. For a grid at another height, the relative system is lifted to
// the grid while this object lives, and the points are given in it.
class GridPlane {
 public:
  GridPlane(CCalibrationContext& context, double height, RunOperation operation)
      : context_(context),
        height_(height),
        keepsDisplacement_(operation == RunOperation::DisplaceRelative),
        savedPose_(context.descriptor.Slot(System::Relative)),
        savedPointSystem_(context.worldPointSystem) {
    if (height_ == 0)
      return;
    if (context_.worldPointSystem == System::Absolute) {
      context_.descriptor.ResetPose(System::Relative);
      context_.worldPointSystem = System::Relative;
    }
    LiftRelativeSystem(height_);
  }

  GridPlane(const GridPlane&) = delete;
  GridPlane& operator=(const GridPlane&) = delete;

  ~GridPlane() {
    if (height_ == 0)
      return;
    if (keepsDisplacement_)
      LiftRelativeSystem(-height_);
    else
      context_.descriptor.Slot(System::Relative) = savedPose_;
    context_.worldPointSystem = savedPointSystem_;
    MarkDescriptorChanged(context_, context_.descriptor);
  }

 private:
  void LiftRelativeSystem(double height) {
    const RigidPose lift{.translation = {0, 0, height}};
    context_.descriptor.SetPose(System::Relative,
                                ComposePoses(lift, context_.descriptor.Pose(System::Relative)));
  }

  CCalibrationContext& context_;
  const double height_;
  const bool keepsDisplacement_;
  const PosePair savedPose_;
  const System savedPointSystem_;
};

// After a successful fit of a 3D model: either the tool follows the camera, or the link takes note of where
// the camera now is.
void UpdateCameraSystems(CCalibrationContext& context, CCalibrationModel3d& model, RunOperation operation,
                         bool restored) {
  if (!restored && model.ApplyDisplacement(operation)) {
    PropagateToolLink(context, context.descriptor, System::Camera);
  } else {
    CaptureToolLink(context, context.descriptor);
    MarkDescriptorChanged(context, context.descriptor);
  }
}

}  // namespace

void CalibrateFromPointList(CCalibrationContext& context, const CalibrationPointList& points,
                            RunOperation operation) {
  TakeSessionSnapshot(context, operation);
  const bool hasInput = points.count != 0;
  const RunOperation effective = BeginCalibrationRun(context, operation, hasInput);
  FinishCalibrationCall(context, effective,
                        hasInput && StoreCalibrationPointList(context, points, effective));
  EndCalibrationRun(context, effective);
}

void CalibrateFromGrid(CCalibrationContext& context, QVL_ID image, const GridDescription& grid,
                       RunOperation operation) {
  TakeSessionSnapshot(context, operation);
  RunOperation effective = operation;
  bool gridFound = false;
  {
    const GridPlane plane(context, grid.offset.z, operation);
    effective = BeginCalibrationRun(context, operation, image != Q_NULL);
    gridFound = image != Q_NULL && grid::AcquireGridFromImage(context, image, grid, effective);
    FinishCalibrationCall(context, effective, gridFound);
  }
  if (image != Q_NULL && context.accumulateState != AccumulateState::Accumulating &&
      context.model->calibrated)
    AssociateContext(context, context.Id(), image);
  EndCalibrationRun(context, effective);
}

void CompleteCalibration(CCalibrationContext& context, RunOperation operation,
                         CExchangeStream* savedParameters) {
  CCalibrationModel& model = *context.model;
  CCalibrationModel3d* const model3d = AsModel3d(model);
  if (!model3d)
    context.descriptor.ResetPose(System::Relative);

  if (savedParameters)
    model.RestoreParameters(*savedParameters);
  else
    model.Calibrate(operation);
  model.calibrated = model.status == CalibrationStatus::Calibrated;

  if (model.calibrated) {
    CalibrationPointRecord* const record = context.LastRecord();
    if (model3d)
      UpdateCameraSystems(context, *model3d, operation, savedParameters != nullptr);
    if (record)
      record->coordinateSystems = context.descriptor.Block();
    if (!model3d)
      MarkDescriptorChanged(context, context.descriptor);

    const bool hasPoints = record && record->pointCount > 0;
    if (operation == RunOperation::FullCalibration && hasPoints && !DetectAxisFlip(context) && !model3d) {
      model.calibrated = false;
      model.status = CalibrationStatus::NumericalFailure;
    }
  }
  context.warpMapCache.Invalidate();
  context.errorValidityFlags = 0;
}

}  // namespace qvl::cal
