// What QcalGrid does around the detection of the grid.

#include "models/calibration_test_support.h"
#include "models/robot_cell.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

const SceneSetup kSmallCamera{
    .width = 400, .height = 320, .focal = 560, .tiltDegrees = 30, .grid = {6, 7, 30, 30}};

// Returns the image.
OwnedId CalibrateFromDots(QVL_ID context, const Scene& scene, int64_t operation, double offsetZ = 0) {
  // The layout handed to the calibration is the one the dots are drawn from, so a difference in
  // the results comes from detection and fit, not from the input.
  const GridLayout& grid = scene.grid();
  OwnedId image(Render(scene, DotGrid(grid, 7), {.blur = 0.8}).ToBuffer());
  QcalGrid(context, image, 0, 0, offsetZ, grid.rows, grid.columns, grid.rowSpacing, grid.columnSpacing,
           operation, Q_DEFAULT);
  // The caller gets the image itself, as points can be converted through it as well as through the
  // context.
  return image;
}

TEST(GridRun, PlacesTheGridAtItsHeightAndLeavesTheRelativeSystemAlone) {
  const Scene scene(kSmallCamera);
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  const Motion relative = Motion::Shift({5, 6, 0}), lift = Motion::Shift({0, 0, 40});
  context.SetPose(Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, relative);
  const OwnedId image = CalibrateFromDots(context, scene, Q_DEFAULT, 40);
  ASSERT_EQ(context.Status(), Q_STATUS_CALIBRATED);
  EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM), IsPose(lift * scene.cameraToWorld(), 0.1, 2));
  EXPECT_THAT(context.Pose(Q_RELATIVE_COORDINATE_SYSTEM), IsPose(relative, 0, 0));
  EXPECT_EQ(context.Inquire(Q_WORLD_POINT_SYSTEM), Q_ABSOLUTE_COORDINATE_SYSTEM);
  EXPECT_LT(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 0.1);
  // The grid lies at height 40, so the scene's z = -40 is the absolute plane z = 0. The point (65,
  // 96) there, less the relative origin (5, 6), reads (60, 90).
  EXPECT_THAT(ToWorld(image, scene.Project({65, 96, -40})), IsNear(Vec2{60, 90}, 0.2));

  // The relative system follows the grid, and lies the grid's height below it.
  const Motion move = Motion::Shift({10, -8, 15}) * Motion::Turn({0, 1, 1}, 6);
  // Only the grid moves here: the camera sees it displaced by `move`, and the operation must put
  // that displacement into the relative system.
  CalibrateFromDots(context, scene.SeenFrom(scene.worldToCamera() * move), Q_DISPLACE_RELATIVE_COORD, 40);
  ASSERT_EQ(context.Status(), Q_STATUS_CALIBRATED);
  EXPECT_THAT(context.Pose(Q_RELATIVE_COORDINATE_SYSTEM), IsPose(lift * move * lift.Inverse(), 0.1, 0.5));
}

TEST(GridRun, CompletingAnAccumulationDoesNotLeaveTheRelativeSystemAtTheGridsHeight) {
  const RobotCell cell;
  const SceneContext context(Q_3D_ROBOTICS, Scene(kSmallCamera));
  // Tilting about three different axes gives tool motions whose axes differ, which the robot's
  // pose cannot be found without.
  for (const double axis : {0, 100, 220}) {
    SceneSetup setup = kSmallCamera;
    setup.tiltAxisDegrees = axis;
    cell.MoveTool(context, Scene(setup));
    CalibrateFromDots(context, Scene(setup), Q_ACCUMULATE, 40);
  }
  ASSERT_EQ(context.CompleteAccumulation(), Q_STATUS_CALIBRATED);
  EXPECT_THAT(context.Pose(Q_RELATIVE_COORDINATE_SYSTEM), IsPose(Motion{}, 0, 0));
  // The height of 40 belongs in the robot's base pose, while the relative system above stays at
  // the identity.
  EXPECT_THAT(context.Pose(Q_ROBOT_BASE_COORDINATE_SYSTEM),
              IsPose(Motion::Shift({0, 0, 40}) * cell.baseToGrid, 0.1, 2));
  EXPECT_LT(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 0.1);
}

TEST(GridRun, AnImageWithoutAGridCompletesAnAccumulationAndGetsTheCalibration) {
  const RobotCell cell;
  const SceneContext context(Q_3D_ROBOTICS, cell.views[0]);
  cell.Accumulate(context);
  cell.MoveTool(context, cell.views[0]);
  const OwnedId blank = NewImage();
  // Detection fails on the blank image and reports an error, but the six records already
  // accumulated are enough to complete the run. The image is still associated with the context.
  QcalGrid(context, blank, 0, 0, 0, 9, 11, 20, 20, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);
  EXPECT_NE(TakeError().code, 0);
  EXPECT_EQ(context.Status(), Q_STATUS_CALIBRATED);
  EXPECT_THAT(context.Pose(Q_ROBOT_BASE_COORDINATE_SYSTEM), IsPose(cell.baseToGrid, 1e-6, 1e-6));
  EXPECT_EQ(Inquire(blank, Q_OWNING_CALIBRATION), context);

  cell.Accumulate(context);
  // With no image and no grid size there is nothing to detect, and the accumulated records alone
  // complete the run.
  QcalGrid(context, Q_NULL, 0, 0, 0, 0, 0, 0, 0, Q_DEFAULT, Q_DEFAULT);
  EXPECT_EQ(context.Status(), Q_STATUS_CALIBRATED);
}

}  // namespace
}  // namespace qvl::test
