/*
 * Checks calibration calls that must be turned down without harm to the context they are given:
 * calls without input, displacements of an uncalibrated camera, and robot grids with heights. The
 * tests compare the record count and status of the context around the refused calls. Contexts come
 * from calibrations.h where simple points are enough, and from simulated scenes where the input
 * has to be plausible.
 */
#include "models/calibration_test_support.h"
#include "models/robot_cell.h"
#include "support/scene_image.h"
#include "tests/api/operations/calibrations.h"

namespace qvl::test {
namespace {

using EmptyCalibrationCalls = BothRoadsTest;
using CalibrationRuns = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(EmptyCalibrationCalls);
QVL_TEST_ON_BOTH_ROADS(CalibrationRuns);

// Gathers what a run could alter into one value. The entries are counts and codes, so two states
// can be compared exactly.
std::array<double, 3> RunState(QVL_ID context) {
  return {Inquire(context, Q_RECORD_COUNT), Inquire(context, Q_RUN_STATUS),
          Inquire(context, Q_IS_CALIBRATED)};
}

void ListNothing(QVL_ID context) {
  QcalList(context, nullptr, nullptr, nullptr, nullptr, nullptr, 0, Q_DEFAULT, Q_DEFAULT);
}

void FindNoGrid(QVL_ID context) { QcalGrid(context, Q_NULL, 0, 0, 0, 0, 0, 0, 0, Q_DEFAULT, Q_DEFAULT); }

// A call without input can only complete an accumulation. Were it run all the same, it would empty the
// records of the calibration, and a saved copy could no longer be restored.
TEST_P(EmptyCalibrationCalls, LeaveACalibrationAsItWas) {
  const OwnedId context = DoublingContext(Q_LINEAR_INTERPOLATION);
  const std::array<double, 3> calibrated = RunState(context);
  ListNothing(context);
  EXPECT_TRUE(Refused("Invalid calibration mode."));
  FindNoGrid(context);
  EXPECT_TRUE(Refused("after a successful calibration call using Q_ACCUMULATE.", Q_ERROR_PARAMETER));
  EXPECT_EQ(RunState(context), calibrated);

  // A saved copy has to load again with the same count and status, which shows that the refused
  // calls left the stored records consistent.
  const OwnedId copy = NewContext(Q_DEFAULT);
  LoadFrom(context, copy);
  EXPECT_EQ(RunState(copy), calibrated);
}

TEST_P(EmptyCalibrationCalls, LeaveTheRecordsOfACompletedAccumulation) {
  const OwnedId context = AccumulatingContext();
  // Adds a third record to the two of the helper, which never moves the tool. The first empty call
  // therefore completes the accumulation but fails over equal poses, and all 3 records stay.
  CalibrateFrom(context, kFivePixels, Doubled, Q_ACCUMULATE);
  ListNothing(context);
  EXPECT_TRUE(Refused("All tool poses are the same", Q_ERROR_CALIBRATION));
  const std::array<double, 3> completed = RunState(context);
  EXPECT_EQ(completed[0], 3);
  // The accumulation is now completed, so the same empty call no longer has anything to finish and
  // gets another message than before.
  ListNothing(context);
  EXPECT_TRUE(Refused("Invalid input data."));
  FindNoGrid(context);
  EXPECT_TRUE(Refused("after a successful calibration call using Q_ACCUMULATE.", Q_ERROR_PARAMETER));
  EXPECT_EQ(RunState(context), completed);
}

// Neither fit could use what these runs would give it, and each would end as a success far from the truth.
TEST_P(CalibrationRuns, DisplaceOnlyACameraThatIsCalibrated) {
  const Scene scene({.width = 400, .height = 320, .focal = 560, .tiltDegrees = 30, .grid = {6, 7, 30, 30}});
  const GridLayout& grid = scene.grid();
  const SceneContext camera(Q_PINHOLE_CAMERA, scene);
  // The image shows the very grid that is asked for, so the refusal of QcalGrid is not owed to a
  // missing grid.
  const OwnedId image(Render(scene, DotGrid(grid, 7), {.blur = 0.8}).ToBuffer());
  for (const int64_t operation : {Q_DISPLACE_CAMERA_COORD, Q_DISPLACE_RELATIVE_COORD}) {
    camera.Calibrate(scene.GridPoints(), operation);
    EXPECT_TRUE(Refused("Camera intrinsics must be calculated before calibrating"));
    QcalGrid(camera, image, 0, 0, 0, grid.rows, grid.columns, grid.rowSpacing, grid.columnSpacing, operation,
             Q_DEFAULT);
    EXPECT_TRUE(Refused("Camera intrinsics must be calculated before calibrating"));
  }
  EXPECT_EQ(camera.Status(), Q_STATUS_NOT_CALIBRATED);
}

TEST_P(CalibrationRuns, TakeNoHeightsForTheGridsOfARobot) {
  const RobotCell cell;
  const SceneContext robot(Q_3D_ROBOTICS, cell.views.front());
  const std::vector<Vec3> stepped = SteppedPoints(cell.views.front().grid());
  for (const Scene& view : cell.views) {
    // The tool is moved for every view, so equal poses cannot be the reason of the refusal. Only
    // the stepped heights are wrong, and no record may be kept.
    cell.MoveTool(robot, view);
    robot.CalibrateInSpace(view.Observe(stepped), Q_ACCUMULATE);
    EXPECT_TRUE(Refused("Q_3D_ROBOTICS mode does not support full calibration with Z coordinates."));
  }
  EXPECT_EQ(Inquire(robot, Q_RECORD_COUNT), 0);
}

}  // namespace
}  // namespace qvl::test
