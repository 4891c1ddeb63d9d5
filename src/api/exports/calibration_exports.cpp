// QcalGrid and QcalList.

#include <algorithm>

#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"
#include "api/exports/grid_checks.h"
#include "api/operations/calibration_run.h"
#include "foundation/setting_guard.h"
#include "platform/core/buffer.h"

namespace qvl::cal {
namespace {

// Q_DEFAULT counts as a full calibration, so a completing call may pass either value.
bool IsFullCalibration(RunOperation operation) {
  return operation == RunOperation::Default || operation == RunOperation::FullCalibration;
}

bool IsRobotics(const CCalibrationContext& context) {
  return context.model->GetMode() == CalibrationMode::Robotics;
}

// Only a 2D context can change its mode on the way.
bool IsKnownOperation(const CCalibrationContext& context, RunOperation operation) {
  if (operation == RunOperation::SwitchToLinearInterpolation ||
      operation == RunOperation::SwitchToPerspective)
    return !context.model->Supports3d();
  // Displacements and accumulation pass here for every context. Callers must still test whether
  // this one supports 3D or is a robotics one. A number that is no RunOperation at all ends here
  // as false.
  return IsFullCalibration(operation) || IsDisplacement(operation) || operation == RunOperation::Accumulate;
}

// A displacement moves a camera that is already known, so it needs an earlier calibration; other
// operations pass whatever the state.
bool CheckIntrinsicsKnown(core::Call* call, const CCalibrationContext& context, RunOperation operation) {
  if (IsDisplacement(operation) && !context.model->calibrated)
    return RefuseParameter(
        call,
        u"Camera intrinsics must be calculated before calibrating with Q_DISPLACE_CAMERA_COORD or Q_DISPLACE_RELATIVE_COORD flag.");
  return true;
}

// The IDs are tested on both roads, for a run follows them, and so is what the run reads or would lose: the
// default uniform calibration too, which the images given a uniform calibration rely on.
template <typename Arguments, typename Run>
void RunAndAnnounce(core::Call* call, const Arguments& arguments, Run run) {
  // This has to come first: the lookup below is dereferenced without a test, which holds only for
  // an ID that was found to be a context.
  if (!CheckObjects(call, arguments) || !CheckNotDefaultCalibration(call, arguments.contextId))
    return;
  CCalibrationContext& context = *GetCalibrationContextById(arguments.contextId);
  if (!arguments.CheckRun(call, context))
    return;
  // Taken before the run, which may change the status, so that AnnounceCalibration can tell
  // whether it did.
  const CalibrationStatus statusBefore = context.model->status;
  run(context);
  AnnounceCalibration(arguments.contextId, statusBefore, context.model->status);
}

// Calibrates from the image of a grid or, with Q_NULL as the image, completes an accumulation.
// Check tests everything that a caller can get wrong; CheckRun repeats only what the run itself
// cannot do without.
struct GridCall {
  static constexpr ExportedFunction kFunction = kQcalGrid;
  QVL_ID contextId;
  QVL_ID image;
  GridDescription grid;
  RunOperation operation;

  auto Objects() const {
    return std::array{Object<ObjectKinds::Context>(contextId), OptionalObject<ObjectKinds::Image>(image)};
  }

  bool Check(core::Call* call) const {
    if (!CheckNotDefaultCalibration(call, contextId))
      return false;
    const CCalibrationContext& context = *GetCalibrationContextById(contextId);
    // From here the two uses part. A completing call has no grid, so none of the grid tests below
    // apply to it.
    if (image == Q_NULL)
      return CheckCompletion(call, context);
    // The tests stop at the first failure, so one call reports one error. The image comes first,
    // then the grid's description, the operation and the context's settings for this type of grid.
    if (!CheckGridImage(call, *core::FindBuffer(image)) || !CheckGridDescription(call, context, grid) ||
        !CheckOperation(call, context) || !CheckGridSettings(call, context.gridSettings, grid.type))
      return false;
    // A 2D context accepts a Z offset of 0 or Q_DEFAULT, which Run turns into 0. An offset of 2.5
    // is refused.
    if (!context.model->Supports3d() && grid.offset.z != 0 && grid.offset.z != kDefaultValue)
      return RefuseZCoordinate(call);
    return true;
  }

  // A completing call must bring no grid data: with no image but 5 rows it is refused. The
  // operation must be a full calibration, and the context a robotics one that is still
  // accumulating. One whose state is None or Completed is refused.
  bool CheckCompletion(core::Call* call, const CCalibrationContext& context) const {
    if (grid.offset != Point3d{} || grid.rows != 0 || grid.columns != 0 || grid.rowSpacing != 0 ||
        grid.columnSpacing != 0)
      return RefuseParameter(
          call,
          u"When setting the image parameter to Q_NULL, the offsets, numbers and spacings parameter must also be set to Q_NULL.");
    if (!IsFullCalibration(operation))
      return RefuseParameter(
          call,
          u"When setting the image parameter to Q_NULL, the operation must be set to Q_FULL_CALIBRATION.");
    if (!IsRobotics(context) || context.accumulateState != AccumulateState::Accumulating)
      return Refuse(
          call, ErrorCode::ParameterError,
          u"This call can only be performed with a Q_3D_ROBOTICS context, after a successful calibration call using Q_ACCUMULATE.");
    return true;
  }

  // The order decides the message. IsKnownOperation lets a displacement on a 2D context through,
  // so that it gets its own error below and not "Invalid operation.".
  bool CheckOperation(core::Call* call, const CCalibrationContext& context) const {
    if (!IsKnownOperation(context, operation))
      return RefuseParameter(call, u"Invalid operation.");
    if (IsDisplacement(operation) && !context.model->Supports3d())
      return Refuse(
          call, ErrorCode::ParameterError,
          u"Q_DISPLACE_CAMERA_COORD and Q_DISPLACE_RELATIVE_COORD can only be used with 3D calibration contexts.");
    if (operation == RunOperation::Accumulate && !IsRobotics(context))
      return Refuse(call, ErrorCode::ParameterError,
                    u"Q_ACCUMULATE can only be used with Q_3D_ROBOTICS calibration contexts.");
    if (!CheckIntrinsicsKnown(call, context, operation))
      return false;
    // A displacement keeps the Y direction that the context was calibrated with. If axisFlipped is
    // set, a grid type with a clockwise Y axis is refused; if not, one with a counterclockwise
    // axis is. A type that claims neither passes in both cases.
    if (IsDisplacement(operation) &&
        (context.axisFlipped ? grid.type.HasClockwiseYAxis() : grid.type.HasCounterClockwiseYAxis()))
      return RefuseParameter(
          call,
          u"The Y axis direction can't be changed when using Q_DISPLACE_CAMERA_COORD or Q_DISPLACE_RELATIVE_COORD.");
    return true;
  }

  // Without an image, a run that completes no accumulation would empty the records of a calibration and
  // leave it in progress. A displacement without intrinsics would fit a camera of focal length 1.
  bool CheckRun(core::Call* call, const CCalibrationContext& context) const {
    if (image == Q_NULL)
      return CheckCompletion(call, context);
    return CheckGridNumbers(call, context.gridSettings, grid) &&
           CheckIntrinsicsKnown(call, context, operation);
  }

  void Run(core::Call* call) const {
    // Only CalibrateFromGrid receives this copy. CheckRun still sees the offset as the caller gave
    // it, which CheckCompletion compares with an empty point.
    GridDescription resolved = grid;
    if (resolved.offset.z == kDefaultValue || image == Q_NULL)
      resolved.offset.z = 0;
    RunAndAnnounce(call, *this, [&](CCalibrationContext& context) {
      CalibrateFromGrid(context, image, resolved, operation);
    });
  }
};

// The counterpart of GridCall for points that the caller has measured. Having no points plays the
// part of having no image: it completes an accumulation.
struct ListCall {
  static constexpr ExportedFunction kFunction = kQcalList;
  QVL_ID contextId;
  CalibrationPointList points;
  RunOperation operation;
  int64_t controlFlag;

  auto Objects() const { return std::array{Object<ObjectKinds::Context>(contextId)}; }

  bool Check(core::Call* call) const {
    if (!CheckNotDefaultCalibration(call, contextId))
      return false;
    const CCalibrationContext& context = *GetCalibrationContextById(contextId);
    // Only a call with all five arrays null and a count of 0 is taken as a completion. With a
    // count of 0 but a pixelX array it goes on to CheckArrays and is refused for having fewer than
    // 3 points.
    if (!points.pixelX && !points.pixelY && !points.worldX && !points.worldY && !points.worldZ &&
        points.count == 0)
      return CheckCompletion(call, context);
    if (!CheckArrays(call))
      return false;
    // Unlike QcalGrid, all three cases share one message and one error code.
    if (!IsKnownOperation(context, operation) ||
        (IsDisplacement(operation) && !context.model->Supports3d()) ||
        (operation == RunOperation::Accumulate && !IsRobotics(context)))
      return RefuseParameter(call, u"Invalid calibration mode.");
    if (!CheckIntrinsicsKnown(call, context, operation))
      return false;
    if (controlFlag != Q_DEFAULT)
      return RefuseParameter(call, u"Invalid control flag.");
    if (context.model->Supports3d())
      return CheckFor3d(call, context);
    // A 2D context has no use for heights. The array may be given if it starts with 0, and Run
    // then drops it.
    return !points.worldZ || points.worldZ[0] == 0 || RefuseZCoordinate(call);
  }

  bool CheckCompletion(core::Call* call, const CCalibrationContext& context) const {
    if (!IsRobotics(context) || !IsFullCalibration(operation))
      return RefuseParameter(call, u"Invalid calibration mode.");
    if (context.accumulateState != AccumulateState::Accumulating)
      return RefuseParameter(call, u"Invalid input data.");
    return true;
  }

  // The count goes first, so zero and negative counts are refused before the arrays matter. The
  // test of the arrays is separate because CheckRun needs it without the count.
  bool CheckArrays(core::Call* call) const {
    constexpr int64_t kFewestPoints = 3;
    if (points.count < kFewestPoints)
      return RefuseParameter(call, u"There must be at least 3 calibration data.");
    return CheckArraysGiven(call);
  }

  bool CheckArraysGiven(core::Call* call) const {
    return (points.pixelX && points.pixelY && points.worldX && points.worldY) ||
           RefuseParameter(call, u"Invalid pixel array and/or world array.");
  }

  // The hand-eye fit takes every grid to be flat; only a displacement measures the camera alone.
  bool CheckFlatForRobotics(core::Call* call, const CCalibrationContext& context) const {
    // What counts is whether the array is given, not what it holds: a robotics context that
    // accumulates refuses even heights that are all 0. Null always passes.
    return !points.worldZ || !IsRobotics(context) || IsDisplacement(operation) ||
           RefuseParameter(call, u"Q_3D_ROBOTICS mode does not support full calibration with Z coordinates.");
  }

  // Runs after CheckArrays, so there are at least 3 points and the first height can be read if the
  // array is there.
  bool CheckFor3d(core::Call* call, const CCalibrationContext& context) const {
    const double* const z = points.worldZ;
    if (!CheckFlatForRobotics(call, context))
      return false;
    if (!context.cameraParameters.HasPrincipalPoint())
      return RefuseParameter(
          call, u"The camera's principal point must be set before calling QcalList in this mode.");
    // Points at one height are acceptable only for a displacement that uses the robust pose
    // search.
    const bool searchesPose = IsDisplacement(operation) &&
                              context.model->GetSettingsReadOnly()->poseMethod == PoseMethod::RobustSearch;
    // Without that search, heights of 5, 5, 5 are refused and 5, 5, 6 pass. With no array the test
    // is skipped.
    if (z && !searchesPose && std::all_of(z, z + points.count, [z](double value) { return value == z[0]; }))
      return RefuseParameter(call, u"All Z coordinates must not be equal for QcalList() to work.");
    return true;
  }

  // Without points, likewise; and a robot's fit would take heights for a flat grid. Too few points are the
  // run's to refuse, but missing arrays would be read.
  bool CheckRun(core::Call* call, const CCalibrationContext& context) const {
    if (points.count == 0)
      return CheckCompletion(call, context);
    // With checking on, Check has already seen the arrays, so they are tested again only when it
    // was skipped. The other two tests run either way.
    return (core::IsChecking(call) || CheckArraysGiven(call)) &&
           CheckIntrinsicsKnown(call, context, operation) && CheckFlatForRobotics(call, context);
  }

  void Run(core::Call* call) const {
    RunAndAnnounce(call, *this, [this](CCalibrationContext& context) {
      // This copies the pointers and the count, not the points, so clearing worldZ leaves the
      // caller's data as it was.
      CalibrationPointList usable = points;
      if (!context.model->Supports3d())
        usable.worldZ = nullptr;
      CalibrateFromPointList(context, usable, operation);
    });
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalGrid(QVL_ID context, QVL_ID image, double offsetX, double offsetY, double offsetZ, int64_t rows,
              int64_t columns, double rowSpacing, double columnSpacing, int64_t operation, int64_t gridType) {
  const GridDescription grid{{offsetX, offsetY, offsetZ}, rows, columns, rowSpacing, columnSpacing,
                             GridType(gridType)};
  // The operation is converted without a test, so it may hold a value outside the enumeration
  // until IsKnownOperation refuses it.
  Invoke(GridCall{context, image, grid, RunOperation{operation}});
  NotifyContextChanged(context);
}

void QcalGridUnpack(QvlCallRecord* record) {
  // The guard has to be a named object declared before Unpack, so that it lives until the replayed
  // call has finished. QcalGrid itself sets none.
  const ApplicationSettingGuard singleThreaded;
  Unpack<GridCall>(record);
}

void QcalList(QVL_ID context, const double* pixelX, const double* pixelY, const double* worldX,
              const double* worldY, const double* worldZ, int64_t count, int64_t operation,
              int64_t controlFlag) {
  Invoke(ListCall{
      context, {pixelX, pixelY, worldX, worldY, worldZ, count}, RunOperation{operation}, controlFlag});
  NotifyContextChanged(context);
}

void QcalListUnpack(QvlCallRecord* record) { Unpack<ListCall>(record); }
