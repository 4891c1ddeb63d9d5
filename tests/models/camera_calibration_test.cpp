/*
 * Calibrates a pinhole camera from synthetic views whose true camera is known and compares the
 * result with it. A Scene projects grid or stepped points to pixels, a SceneContext calibrates
 * from those pairs, and the camera is read back by inquiry. The first tests do a full calibration,
 * with exact, noisy and degenerate points. Those on the Displacement fixture start from a
 * calibrated context and move just the camera or the relative system, leaving the intrinsics
 * alone.
 */
#include "models/calibration_test_support.h"

namespace qvl::test {
namespace {

using testing::HasSubstr;

// The focal length is compared as a ratio and the distortion as a difference. The allowed shift of
// the camera grows with its distance, so one tolerance serves any world unit: 1e-6 at a distance
// of 5e8 allows 1 unit, and at 500 it allows 1e-6.
void ExpectCamera(const SceneContext& context, const Scene& scene, double tolerance) {
  EXPECT_NEAR(context.Inquire(Q_CAMERA_FOCAL_SCALE) / scene.setup().focal, 1, tolerance);
  EXPECT_NEAR(context.Inquire(Q_CAMERA_DISTORTION), scene.setup().distortion, tolerance);
  EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM),
              IsPose(scene.cameraToWorld(), tolerance, tolerance * scene.setup().distance / 500));
}

TEST(CameraCalibration, RecoversTheCameraFromOneViewOfExactPoints) {
  for (const double distortion : {-0.15, 0.0, 0.15}) {
    for (const double tilt : {20, 45, -30, 150}) {
      SCOPED_TRACE(testing::Message() << "distortion " << distortion << ", tilt " << tilt);
      const Scene scene({.aspect = 1.02,
                         .principalPoint = Vec2{655, 498},
                         .distortion = distortion,
                         .tiltDegrees = tilt,
                         .rollDegrees = 3 * tilt});
      const SceneContext context(Q_PINHOLE_CAMERA, scene);
      ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
      ExpectCamera(context, scene, 1e-6);
      // Beyond 90 degrees the camera sees the plane from its other side. Of the tilts here that
      // holds for 150 alone.
      EXPECT_EQ(context.Inquire(Q_AXES_FLIPPED), tilt > 90);
      EXPECT_LT(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 1e-6);

      // The same context is calibrated again, now from points in space, so this also shows that
      // the second run replaces the first.
      ASSERT_EQ(context.CalibrateInSpace(scene.Observe(SteppedPoints(scene.grid()))), Q_STATUS_CALIBRATED);
      ExpectCamera(context, scene, 1e-6);
      EXPECT_LT(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 1e-6);
      EXPECT_LT(context.Inquire(Q_OVERALL_MAX_WORLD_ERROR), 1e-6);
    }
  }
}

TEST(CameraCalibration, DoesNotDependOnTheUnitOfTheWorld) {
  // Distance and grid spacing are scaled together, which leaves the pixels as they were. Only the
  // lengths in the pose may change with the unit.
  for (const double unit : {1e-3, 1e3, 1e6}) {
    const Scene scene({.distortion = 0.15,
                       .distance = 500 * unit,
                       .tiltDegrees = 25,
                       .grid = {.rowSpacing = 20 * unit, .columnSpacing = 20 * unit}});
    const SceneContext context(Q_PINHOLE_CAMERA, scene);
    ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
    ExpectCamera(context, scene, 1e-6);
  }
}

TEST(CameraCalibration, StaysAccurateUnderNoise) {
  for (const double tilt : {20, 30, 45}) {
    const Scene scene({.distortion = 0.15, .tiltDegrees = tilt});
    const SceneContext context(Q_PINHOLE_CAMERA, scene);
    ASSERT_EQ(context.Calibrate(scene.GridPoints().WithNoise(0.1)), Q_STATUS_CALIBRATED);
    // The focal length may be off by 0.4 percent, or 6 in 1500.
    EXPECT_NEAR(context.Inquire(Q_CAMERA_FOCAL_SCALE), 1500, 0.004 * 1500);
    EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM), IsPose(scene.cameraToWorld(), 0.06, 2));
  }
}

// The refinement's three angles are in gimbal lock there.
TEST(CameraCalibration, RefinesACameraThatLooksAlongTheXAxis) {
  const Scene scene({.distortion = 0.15, .tiltDegrees = 90, .tiltAxisDegrees = 90, .rollDegrees = 30});
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  const PointPairs exact = scene.Observe(SteppedPoints(scene.grid()));
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    ASSERT_EQ(context.CalibrateInSpace(exact.WithNoise(0.1, seed)), Q_STATUS_CALIBRATED);
    EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM), IsPose(scene.cameraToWorld(), 0.03, 0.5));
  }
}

TEST(CameraCalibration, EndsWithAStatusWhenThePointsDoNotDetermineACamera) {
  const Scene tilted({.tiltDegrees = 30});
  const SceneContext context(Q_PINHOLE_CAMERA, tilted);
  // At 8 degrees the view of a plane shows too little perspective to tell the focal length from
  // the distance.
  EXPECT_EQ(context.Calibrate(Scene({.tiltDegrees = 8}).GridPoints()), Q_STATUS_TOO_LITTLE_TILT);

  PointPairs onALine = tilted.GridPoints();
  // The pixels stay as observed, but the world points now all lie on the line y = 0.3 x + 7.
  for (int64_t i = 0; i < onALine.size(); ++i)
    onALine.worldY[i] = 0.3 * onALine.worldX[i] + 7;
  EXPECT_EQ(context.Calibrate(onALine), Q_STATUS_DEGENERATE_POINTS);

  // The heights differ from point to point, yet all points still lie in one tilted plane, so they
  // are no better than a flat grid given as points in space.
  std::vector<Vec3> onARamp = tilted.grid().Points();
  for (Vec3& point : onARamp)
    point.z = 0.2 * point.x;
  EXPECT_EQ(context.CalibrateInSpace(tilted.Observe(onARamp)), Q_STATUS_DEGENERATE_POINTS);

  // The heights are turned round after the projection. Doing it before would only give another
  // valid scene; this way pixels and world disagree by a reflection, which no camera can produce.
  PointPairs leftHanded = tilted.Observe(SteppedPoints(tilted.grid()));
  for (double& z : leftHanded.worldZ)
    z = -z;
  EXPECT_EQ(context.CalibrateInSpace(leftHanded), Q_STATUS_NUMERICAL_FAILURE);
  EXPECT_EQ(context.Inquire(Q_IS_CALIBRATED), 0);
}

// Such a view fits the opposite tilt, and nearly any focal length, as well as the true ones.
TEST(CameraCalibration, FailsWhenNoiseDrownsThePerspective) {
  const Scene scene({.focal = 25000,
                     .distance = 12500,
                     .tiltDegrees = 45,
                     .tiltAxisDegrees = 0,
                     .grid = {5, 6},
                     .lookAt = Vec3{50, 50, 0}});
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    // At this noise a run may succeed or give up, so success is not required. What it may not do
    // is report a calibrated camera that is far from the true one. The two runs after the loop
    // mark the sides: noise of 2 must be refused and 0.02 must succeed.
    if (context.Calibrate(scene.GridPoints().WithNoise(0.5, seed)) == Q_STATUS_CALIBRATED) {
      EXPECT_LT(context.Inquire(Q_OVERALL_MEAN_PIXEL_ERROR), 1) << seed;
      EXPECT_LT(DegreesBetween(context.Pose(Q_CAMERA_FRAME_SYSTEM), scene.cameraToWorld()), 2) << seed;
    }
  }
  EXPECT_EQ(context.Calibrate(scene.GridPoints().WithNoise(2)), Q_STATUS_TOO_LITTLE_TILT);
  EXPECT_EQ(context.Calibrate(scene.GridPoints().WithNoise(0.02)), Q_STATUS_CALIBRATED);
}

// A small target in space fits its noise better with a lens that folds back within the points, pulling them
// all into the centre, than with any camera.
TEST(CameraCalibration, FailsRatherThanFoldsTheLensBackWithinThePoints) {
  const Scene scene({.focal = 1000,
                     .tiltDegrees = 12,
                     .grid = {.rows = 6, .columns = 8, .rowSpacing = 5, .columnSpacing = 5}});
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  const PointPairs exact = scene.Observe(SteppedPoints(scene.grid()));
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    // Here too failing is allowed. A lens that pulls the points into the centre would show as a
    // large mean error or a tiny focal length, so a reported camera must stay below 4 pixels and
    // above 100, where the true focal length is 1000.
    if (context.CalibrateInSpace(exact.WithNoise(2, seed)) == Q_STATUS_CALIBRATED) {
      EXPECT_LT(context.Inquire(Q_OVERALL_MEAN_PIXEL_ERROR), 4) << seed;
      EXPECT_GT(context.Inquire(Q_CAMERA_FOCAL_SCALE), 100) << seed;
    }
  }
  EXPECT_EQ(context.CalibrateInSpace(exact.WithNoise(0.1)), Q_STATUS_CALIBRATED);
}

TEST(CameraCalibration, PlacesTheCameraThroughTheSystemOfItsPoints) {
  const Scene scene({.distortion = 0.1, .tiltDegrees = 30});
  // Takes grid coordinates to absolute ones. The scene knows its camera relative to the grid, so
  // the expected absolute pose is this motion applied after cameraToWorld.
  const Motion gridToAbsolute = Motion::Shift({40, -10, 25}) * Motion::Turn({1, 2, 3}, 35);
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  // The pose and the system of the points are set before calibrating, as the run places the camera
  // through them.
  context.SetPose(Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, gridToAbsolute);
  QcalControlInt64(context, Q_WORLD_POINT_SYSTEM, Q_RELATIVE_COORDINATE_SYSTEM);
  for (const bool planar : {true, false}) {
    ASSERT_EQ(planar ? context.Calibrate(scene.GridPoints())
                     : context.CalibrateInSpace(scene.Observe(SteppedPoints(scene.grid()))),
              Q_STATUS_CALIBRATED);
    EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM),
                IsPose(gridToAbsolute * scene.cameraToWorld(), 1e-6, 1e-6));
    EXPECT_LT(context.Inquire(Q_OVERALL_MAX_WORLD_ERROR), 1e-6);
  }
}

TEST(CameraCalibration, RefusesPointsAtOrBeyondTheHorizon) {
  const Scene scene({.tiltDegrees = 60, .tiltAxisDegrees = 0});
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);

  // A point 1e12 units away stands in for infinity, so its projection lies on the horizon to
  // within rounding. The other pixel is 300 further on, where the line of sight meets the plane
  // behind the camera.
  const Vec2 horizon = scene.Project({0, 1e12, 0}), beyond{horizon.x, horizon.y + 300};
  EXPECT_THAT(ToWorld(context, horizon), IsUnconvertible());
  EXPECT_THAT(ToWorld(context, beyond, Q_REJECT_BEHIND), IsUnconvertible());
  // Without Q_REJECT_BEHIND that meeting point is still returned, and it must lead back to the
  // pixel it came from. With the option both directions refuse it.
  const Vec2 mirrored = ToWorld(context, beyond);
  EXPECT_THAT(ToPixel(context, mirrored), IsNear(beyond, 1e-6));
  EXPECT_THAT(ToPixel(context, mirrored, Q_REJECT_BEHIND), IsUnconvertible());
  EXPECT_THAT(ToWorld(context, {NAN, 0}), IsUnconvertible());
}

// Starts each test from a context calibrated on one view. The moved view has the same lens but
// another distance and orientation, as a displacement keeps the intrinsics. The scene must be
// declared before the context, which is built from it, since members are initialised in the order
// of declaration.
class Displacement : public testing::Test {
 protected:
  Displacement() { EXPECT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED); }

  // Shifts five points by 28 to 123 pixels. The shifts all differ, so the outliers do not agree on
  // one false motion. The last index is 98, so the view needs at least 99 points.
  PointPairs WithOutliers(PointPairs pairs) const {
    for (const int i : {3, 20, 41, 77, 98})
      pairs.pixelX[i] += 25 + i;
    return pairs;
  }

  const Scene scene{{.distortion = 0.15, .tiltDegrees = 30}};
  const Scene moved{{.distortion = 0.15, .distance = 560, .tiltDegrees = -22, .rollDegrees = 130}};
  const SceneContext context{Q_PINHOLE_CAMERA, scene};
};

TEST_F(Displacement, MovesTheCameraAndTheToolWithIt) {
  // Read before any displacement, to show at the end that the tool was carried along and the
  // camera did not move on it.
  const Motion cameraOnTool = context.Pose(Q_CAMERA_FRAME_SYSTEM, Q_TOOL_COORDINATE_SYSTEM);
  const Scene facing({.distortion = 0.15, .rollDegrees = 20});
  for (const int64_t method : {Q_ROBUST_SEARCH, Q_LINEAR_STAGES}) {
    QcalControlInt64(context, Q_POSE_METHOD, method);
    for (const Scene& view : {moved, facing}) {
      ASSERT_EQ(context.Calibrate(view.GridPoints(), Q_DISPLACE_CAMERA_COORD), Q_STATUS_CALIBRATED);
      ExpectCamera(context, view, 1e-6);
      ASSERT_EQ(context.CalibrateInSpace(view.Observe(SteppedPoints(view.grid())), Q_DISPLACE_CAMERA_COORD),
                Q_STATUS_CALIBRATED);
      ExpectCamera(context, view, 1e-6);
    }
    ASSERT_EQ(context.Calibrate(moved.GridPoints().WithNoise(0.1), Q_DISPLACE_CAMERA_COORD),
              Q_STATUS_CALIBRATED);
    EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM), IsPose(moved.cameraToWorld(), 0.06, 2));
    EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM, Q_TOOL_COORDINATE_SYSTEM),
                IsPose(cameraOnTool, 1e-6, 1e-6));
  }
}

TEST_F(Displacement, MovesTheRelativeSystemToThePoints) {
  // The camera stands still here, so the change of view is put down to the points. Their system
  // goes to where the moved view sees the grid: from the moved grid to the camera, then from the
  // camera to the world by the pose already known.
  ASSERT_EQ(context.Calibrate(moved.GridPoints(), Q_DISPLACE_RELATIVE_COORD), Q_STATUS_CALIBRATED);
  ExpectCamera(context, scene, 1e-6);
  EXPECT_THAT(context.Pose(Q_RELATIVE_COORDINATE_SYSTEM),
              IsPose(scene.cameraToWorld() * moved.worldToCamera(), 1e-6, 1e-6));
  // With the relative system on the moved grid, a pixel converts straight to the coordinates of
  // that grid.
  EXPECT_THAT(ToWorld(context, moved.Project({33, 71, 0})), IsNear(Vec2{33, 71}, 1e-6));
  EXPECT_LT(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 1e-6);
}

// Only a plane may be turned over; points in space that seem to ask for it are a mirror image of the world.
TEST_F(Displacement, FailsForPointsOfALeftHandedWorld) {
  PointPairs leftHanded = moved.Observe(SteppedPoints(moved.grid()));
  for (double& z : leftHanded.worldZ)
    z = -z;
  QcalControlInt64(context, Q_POSE_METHOD, Q_LINEAR_STAGES);
  EXPECT_EQ(context.CalibrateInSpace(leftHanded, Q_DISPLACE_CAMERA_COORD), Q_STATUS_NUMERICAL_FAILURE);
  // A displacement that fails leaves the camera of the earlier calibration in place.
  ExpectCamera(context, scene, 1e-6);
}

TEST_F(Displacement, NeedsOnlyFourPointsForTheSearch) {
  const PointPairs corners = moved.Observe({{0, 0, 0}, {200, 0, 0}, {190, 160, 0}, {0, 140, 0}});
  ASSERT_EQ(context.Calibrate(corners, Q_DISPLACE_CAMERA_COORD), Q_STATUS_CALIBRATED);
  ExpectCamera(context, moved, 1e-6);

  QcalControlInt64(context, Q_POSE_METHOD, Q_LINEAR_STAGES);
  // The linear method needs more than four points, so it refuses the same corners that the search
  // has just solved.
  EXPECT_EQ(context.Calibrate(corners, Q_DISPLACE_CAMERA_COORD), Q_STATUS_NOT_CALIBRATED);
  EXPECT_THAT(TakeError().text, HasSubstr("Invalid number of calibration points"));
}

TEST(DisplacementThroughALongLens, IsNotTakenInByTheMirrorImage) {
  // With so long a lens the view has little perspective, and the opposite tilt fits almost as
  // well. Taking it would turn the camera by about 70 degrees, far beyond the 0.5 allowed below.
  const Scene scene({.focal = 25000, .distance = 8000, .tiltDegrees = 35});
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    ASSERT_EQ(context.Calibrate(scene.GridPoints().WithNoise(0.5, seed), Q_DISPLACE_CAMERA_COORD),
              Q_STATUS_CALIBRATED);
    EXPECT_LT(DegreesBetween(context.Pose(Q_CAMERA_FRAME_SYSTEM), scene.cameraToWorld()), 0.5);
    ASSERT_EQ(context.CalibrateInSpace(scene.Observe(SteppedPoints(scene.grid())).WithNoise(1, seed),
                                       Q_DISPLACE_CAMERA_COORD),
              Q_STATUS_CALIBRATED);
    EXPECT_LT(DegreesBetween(context.Pose(Q_CAMERA_FRAME_SYSTEM), scene.cameraToWorld()), 0.5);
  }
}

TEST_F(Displacement, DoesNotJudgeOutliersByTheRoughPoseOfASample) {
  const Scene far({.focal = 25000, .distance = 8000, .tiltDegrees = 35});
  const SceneContext longLens(Q_PINHOLE_CAMERA, far);
  ASSERT_EQ(longLens.Calibrate(far.GridPoints()), Q_STATUS_CALIBRATED);
  // Five matches the number of points that WithOutliers shifts. The threshold of 2 pixels lies
  // well above the noise of 0.5 and well below the smallest shift of 28.
  QcalControlInt64(longLens, Q_POSE_OUTLIER_COUNT, 5);
  QcalControlInt64(longLens, Q_POSE_THRESHOLD_TYPE, Q_PIXEL_DISTANCE);
  QcalControlDouble(longLens, Q_POSE_THRESHOLD, 2);
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    EXPECT_EQ(
        longLens.Calibrate(WithOutliers(far.GridPoints().WithNoise(0.5, seed)), Q_DISPLACE_CAMERA_COORD),
        Q_STATUS_CALIBRATED);
    EXPECT_LT(DegreesBetween(longLens.Pose(Q_CAMERA_FRAME_SYSTEM), far.cameraToWorld()), 0.5) << seed;
  }
}

TEST_F(Displacement, RejectsOutliersWithEveryKindOfThreshold) {
  QcalControlInt64(context, Q_POSE_OUTLIER_COUNT, 5);
  const std::pair<int64_t, double> thresholds[] = {{Q_RATIO, 500}, {Q_ANGLE, 0.1}, {Q_PIXEL_DISTANCE, 3}};
  for (const auto& [type, value] : thresholds) {
    QcalControlInt64(context, Q_POSE_THRESHOLD_TYPE, type);
    QcalControlDouble(context, Q_POSE_THRESHOLD, value);
    // The unshifted points are exact, so reaching 1e-6 shows that no outlier took part in the
    // final pose. With noise only a looser pose can be asked for.
    ASSERT_EQ(context.Calibrate(WithOutliers(moved.GridPoints()), Q_DISPLACE_CAMERA_COORD),
              Q_STATUS_CALIBRATED);
    ExpectCamera(context, moved, 1e-6);
    ASSERT_EQ(context.Calibrate(WithOutliers(moved.GridPoints().WithNoise(0.1)), Q_DISPLACE_CAMERA_COORD),
              Q_STATUS_CALIBRATED);
    EXPECT_THAT(context.Pose(Q_CAMERA_FRAME_SYSTEM), IsPose(moved.cameraToWorld(), 0.1, 2)) << type;
  }
}

// Each failure is of a different kind: a ratio that is not above 1, an angle above 180, and a
// pixel distance far below the noise, which leaves too few points that agree.
TEST_F(Displacement, IsUndoneWhenItFailsButForItsStatus) {
  const struct {
    int64_t type;
    double threshold;
    int64_t status;
    const char* message;
  } failures[] = {{Q_RATIO, 1, Q_STATUS_INVALID_THRESHOLD, "must be greater than 1.0."},
                  {Q_ANGLE, 181, Q_STATUS_INVALID_THRESHOLD, "must not be greater than 180.0."},
                  {Q_PIXEL_DISTANCE, 1e-4, Q_STATUS_TOO_FEW_INLIERS, ""}};
  QcalControlInt64(context, Q_POSE_OUTLIER_COUNT, 1);
  for (const auto& failure : failures) {
    QcalControlInt64(context, Q_POSE_THRESHOLD_TYPE, failure.type);
    QcalControlDouble(context, Q_POSE_THRESHOLD, failure.threshold);
    EXPECT_EQ(context.Calibrate(moved.GridPoints().WithNoise(0.5), Q_DISPLACE_RELATIVE_COORD),
              failure.status);
    EXPECT_THAT(TakeError().text, HasSubstr(failure.message));
    // The status tells of the failed displacement, while the calibration itself still counts as
    // valid, with the camera and the errors of the first run.
    EXPECT_EQ(context.Inquire(Q_IS_CALIBRATED), 1);
    ExpectCamera(context, scene, 1e-6);
    EXPECT_LT(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 1e-6);
  }
}

}  // namespace
}  // namespace qvl::test
