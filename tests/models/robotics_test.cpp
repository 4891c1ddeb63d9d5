/*
 * Calibrates a camera carried by a simulated robot and checks that the robot's base and the
 * camera's place on the tool come out as the cell defines them. Each view adds one record, made of
 * a tool pose and the points seen from it, and completing the accumulation solves them together.
 * The tests vary the views, the noise and the tool poses, and cover runs that lack records, hold
 * too little information or get a bad last input. Later tests displace a finished calibration.
 */
#include "models/calibration_test_support.h"
#include "models/robot_cell.h"

namespace qvl::test {
namespace {

using testing::HasSubstr;

class Robotics : public testing::Test {
 protected:
  // Both unknowns of the fit are checked. `gridToAbsolute` says where the grid lies when its
  // points are not given in the absolute system.
  void ExpectRobot(double degrees, double distance, const Motion& gridToAbsolute = {}) const {
    EXPECT_THAT(context.Pose(Q_ROBOT_BASE_COORDINATE_SYSTEM),
                IsPose(gridToAbsolute * cell.baseToGrid, degrees, distance));
    EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM, Q_TOOL_COORDINATE_SYSTEM),
                IsPose(cell.cameraOnTool, degrees, distance));
  }

  int64_t CalibrateAllViews(double noise = 0) const {
    cell.Accumulate(context, noise);
    return context.CompleteAccumulation();
  }

  // The cell must be declared before the context, whose initializer reads the first view.
  RobotCell cell;
  const SceneContext context{Q_3D_ROBOTICS, cell.views[0]};
};

TEST_F(Robotics, RecoversTheRobotFromExactPointsInAnyUnit) {
  // The unit 1 comes last, because the code after the loop uses the cell and the calibration that
  // the final pass leaves behind.
  for (const double unit : {1e-3, 1e3, 1.0}) {
    cell = RobotCell(unit);
    // The context is used again for each unit, so the base pose found at the previous scale is put
    // back to the identity first.
    context.SetPose(Q_ROBOT_BASE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, {});
    ASSERT_EQ(CalibrateAllViews(), Q_STATUS_CALIBRATED);
    ExpectRobot(1e-6, 1e-6 * unit);
    EXPECT_NEAR(context.Inquire(Q_CAMERA_FOCAL_SCALE), 1500, 1e-6);
  }

  // The camera now follows the tool.
  const Scene elsewhere({.distortion = 0.15, .distance = 700, .tiltDegrees = 12, .rollDegrees = 200});
  // Only the tool pose changes here. The conversion is right only if the camera's pose is derived
  // from it.
  cell.MoveTool(context, elsewhere);
  EXPECT_THAT(ToWorld(context, elsewhere.Project({50, 60, 0})), IsNear(Vec2{50, 60}, 1e-6));
}

TEST_F(Robotics, StaysAccurateUnderNoiseAndReportsEachRecordsError) {
  ASSERT_EQ(CalibrateAllViews(0.1), Q_STATUS_CALIBRATED);
  ExpectRobot(0.02, 0.6);

  double sum = 0;
  for (int64_t record = 0; record < 6; ++record) {
    double error = 0;
    QcalInquireSingle(context, record, Q_RECORD_MEAN_PIXEL_ERROR, &error);
    EXPECT_NEAR(error, 0.125, 0.025);  // sigma sqrt(pi / 2)
    sum += error;
  }
  // The records hold equally many points, so the mean over all of them equals the mean of the six
  // record means.
  EXPECT_NEAR(context.Inquire(Q_OVERALL_MEAN_PIXEL_ERROR), sum / 6, 1e-12);
}

TEST_F(Robotics, TakesAFrontalViewAndTwoViewsThatDifferByAShift) {
  cell.views[1] = Scene({.distortion = 0.15, .rollDegrees = 50});
  // The last two views differ by a shift without any turn, so the motion between them says nothing
  // about a rotation axis.
  cell.views[5] = cell.views[4].SeenFrom(Motion::Shift({15, -10, 40}) * cell.views[4].worldToCamera());
  ASSERT_EQ(CalibrateAllViews(), Q_STATUS_CALIBRATED);
  ExpectRobot(1e-6, 1e-6);
}

TEST_F(Robotics, GetsByWithTwoUsableMotions) {
  cell.views.erase(cell.views.begin() + 3, cell.views.end());
  const Motion halfTurn = Motion::Turn({0, 0, 1}, 180);
  // The third view is the first one turned half round the optical axis, which makes the motion
  // between them a turn of exactly 180 degrees.
  cell.views[2] = cell.views[0].SeenFrom(halfTurn * cell.views[0].worldToCamera());
  ASSERT_EQ(CalibrateAllViews(), Q_STATUS_CALIBRATED);
  ExpectRobot(1e-6, 1e-6);
}

TEST_F(Robotics, UsesAMotionThatTurnsLittleButMoves) {
  // Without the small motion between the first two views, the other two motions turn about nearly the same
  // axis, and one of them is all that is left.
  cell.views.erase(cell.views.begin() + 3, cell.views.end());
  const Motion smallMotion = Motion::Shift({40, -25, 30}) * Motion::Turn({0, 0, 1}, 0.2);
  cell.views[1] = cell.views[0].SeenFrom(smallMotion * cell.views[0].worldToCamera());
  ASSERT_EQ(CalibrateAllViews(), Q_STATUS_CALIBRATED);
  ExpectRobot(1e-6, 1e-6);
}

TEST_F(Robotics, NeedsThreeRecordsAndKeepsAccumulatingUntilThen) {
  // The full list is kept aside, as the third view is still needed after the cell is cut down to
  // two.
  const std::vector<Scene> views = cell.views;
  cell.views = {views[0], views[1]};
  EXPECT_EQ(CalibrateAllViews(), Q_STATUS_IN_PROGRESS);
  EXPECT_THAT(TakeError().text, HasSubstr("Not enough calls to QcalGrid() or QcalList() with Q_ACCUMULATE"));

  cell.MoveTool(context, views[2]);
  // An ordinary calibration adds its own record and completes the run. The count of 3 shows that
  // the two earlier records survived the refused attempt.
  ASSERT_EQ(context.Calibrate(views[2].GridPoints()), Q_STATUS_CALIBRATED);
  EXPECT_EQ(context.Inquire(Q_RECORD_COUNT), 3);
  ExpectRobot(1e-6, 1e-6);
}

TEST_F(Robotics, KeepsTheToolPoseOfAShotThatCameTooEarlyToComplete) {
  cell.MoveTool(context, cell.views[0]);
  context.Calibrate(cell.views[0].GridPoints(), Q_ACCUMULATE);
  cell.MoveTool(context, cell.views[1]);
  // Two records are too few to complete, but this shot stays as the second one. The loop below
  // therefore starts at view 2, and the total comes to 6.
  EXPECT_EQ(context.Calibrate(cell.views[1].GridPoints()), Q_STATUS_IN_PROGRESS);
  EXPECT_THAT(TakeError().text, HasSubstr("Not enough calls to QcalGrid() or QcalList() with Q_ACCUMULATE"));
  for (size_t i = 2; i < cell.views.size(); ++i) {
    cell.MoveTool(context, cell.views[i]);
    context.Calibrate(cell.views[i].GridPoints(), Q_ACCUMULATE);
  }
  ASSERT_EQ(context.CompleteAccumulation(), Q_STATUS_CALIBRATED);
  EXPECT_EQ(context.Inquire(Q_RECORD_COUNT), 6);
  ExpectRobot(1e-6, 1e-6);
  // An error this small needs every record to have kept the tool pose of its own shot, the early
  // one included.
  EXPECT_LT(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 1e-6);
}

TEST_F(Robotics, AFailedLastInputLeavesTheEarlierRecordsAlone) {
  cell.Accumulate(context);
  cell.MoveTool(context, cell.views[0]);
  // Three points are too few for a record. The call reports that error and still completes the run
  // from the six records it has.
  EXPECT_EQ(context.Calibrate(cell.views[0].Observe({{0, 0, 0}, {20, 0, 0}, {0, 20, 0}})),
            Q_STATUS_CALIBRATED);
  EXPECT_THAT(TakeError().text, HasSubstr("Invalid number of calibration points"));
  EXPECT_EQ(context.Inquire(Q_RECORD_COUNT), 6);
  ExpectRobot(1e-6, 1e-6);
}

TEST_F(Robotics, FailsWhenTheToolPosesDoNotDetermineTheRobot) {
  // The tool is never moved here, so six different views all come with the same tool pose.
  for (const Scene& view : cell.views)
    context.Calibrate(view.GridPoints(), Q_ACCUMULATE);
  EXPECT_EQ(context.CompleteAccumulation(), Q_STATUS_NUMERICAL_FAILURE);
  EXPECT_THAT(TakeError().text, HasSubstr("All tool poses are the same"));

  const Scene first = cell.views[0];
  // The first pass only shifts the tool, and the second also turns it, by up to 100 degrees but
  // always about the same axis. Neither fixes the robot: motions with turns about at least two
  // different axes are needed.
  for (const bool turns : {false, true}) {
    for (size_t i = 0; i < cell.views.size(); ++i) {
      const auto step = static_cast<double>(i);
      const Motion move =
          Motion::Shift({5 * step, 0, step * step}) * Motion::Turn({0, 0, 1}, turns ? 20 * step : 0);
      // Each view is built from the saved copy, since the first entry of the list is itself
      // overwritten in the loop.
      cell.views[i] = first.SeenFrom(move * first.worldToCamera());
    }
    // The noise makes the motions look slightly different from each other, and the fit must not
    // take that for information.
    EXPECT_EQ(CalibrateAllViews(0.1), Q_STATUS_NUMERICAL_FAILURE);
    EXPECT_THAT(TakeError().text, HasSubstr("Tool poses can't generate enough information"));
  }
}

// Tool poses that are off by tens of degrees and metres can lead the fit to a negative focal scale: the lines
// of sight of a camera turned half round its optical axis, running backwards. That is no camera.
TEST_F(Robotics, FailsRatherThanEndOnANegativeFocalScale) {
  const struct {
    double degrees, millimetres;
    uint64_t seed;
  } cases[] = {{20, 3000, 79}, {30, 3000, 36}, {40, 3000, 122}};
  for (const auto& [degrees, millimetres, seed] : cases) {
    const SceneContext fresh(Q_3D_ROBOTICS, cell.views[0]);
    // The seeds pick out particular draws, so the order of the calls to `random` is part of each
    // case: shift, axis, then angle. Changing it would give other poses.
    RandomSource random(seed);
    for (size_t i = 0; i < cell.views.size(); ++i) {
      Vec3 shift, axis;
      for (double* value : {&shift.x, &shift.y, &shift.z})
        *value = random.Gaussian(millimetres);
      for (double* value : {&axis.x, &axis.y, &axis.z})
        *value = random.Gaussian(1);
      const Motion turn = Motion::Turn(axis, random.Gaussian(degrees));
      // The shift stands on the left and acts along the base's axes, while the turn on the right
      // acts about the tool's own origin.
      fresh.SetPose(Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM,
                    Motion::Shift(shift) * cell.ToolInBase(cell.views[i]) * turn);
      fresh.Calibrate(cell.views[i].GridPoints().WithNoise(0.1, seed + i), Q_ACCUMULATE);
    }
    EXPECT_EQ(fresh.CompleteAccumulation(), Q_STATUS_NUMERICAL_FAILURE) << "seed " << seed;
    EXPECT_THAT(TakeError().text, HasSubstr("Tool poses can't generate enough information"));
  }
}

// The outlier settings are for displacements: the views of a full calibration are fitted without them.
TEST_F(Robotics, KeepsItsPoseSettingsForDisplacements) {
  QcalControlInt64(context, Q_POSE_OUTLIER_COUNT, 3);
  QcalControlInt64(context, Q_POSE_THRESHOLD_TYPE, Q_RATIO);
  // A ratio of 1 is not a valid threshold. The full calibration passes all the same, and the
  // displacement further down is the first to refuse it.
  QcalControlDouble(context, Q_POSE_THRESHOLD, 1);
  ASSERT_EQ(CalibrateAllViews(), Q_STATUS_CALIBRATED);
  ExpectRobot(1e-6, 1e-6);

  EXPECT_EQ(context.Calibrate(cell.views[2].GridPoints(), Q_DISPLACE_CAMERA_COORD),
            Q_STATUS_INVALID_THRESHOLD);
  EXPECT_THAT(TakeError().text, HasSubstr("Q_RATIO, the threshold value must be greater than 1.0."));
  // The refused displacement leaves the poses of the earlier calibration in place.
  ExpectRobot(1e-6, 1e-6);
}

TEST_F(Robotics, CalibratesAndDisplacesWithPointsInTheRelativeSystem) {
  const Motion gridToAbsolute = Motion::Shift({100, 50, -30}) * Motion::Turn({1, 1, 4}, 40);
  context.SetPose(Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, gridToAbsolute);
  QcalControlInt64(context, Q_WORLD_POINT_SYSTEM, Q_RELATIVE_COORDINATE_SYSTEM);
  ASSERT_EQ(CalibrateAllViews(), Q_STATUS_CALIBRATED);
  ExpectRobot(1e-6, 1e-6, gridToAbsolute);
  EXPECT_LT(context.Inquire(Q_OVERALL_MAX_WORLD_ERROR), 1e-6);

  // The tool still stands at the last view, so the displacement has to move it to the pose that
  // belongs to view 2, with the base and the camera's mount unchanged.
  ASSERT_EQ(context.Calibrate(cell.views[2].GridPoints(), Q_DISPLACE_CAMERA_COORD), Q_STATUS_CALIBRATED);
  ExpectRobot(1e-6, 1e-6, gridToAbsolute);
  EXPECT_THAT(context.Pose(Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM),
              IsPose(cell.ToolInBase(cell.views[2]), 1e-6, 1e-6));
}

}  // namespace
}  // namespace qvl::test
