/*
 * Calibrates planar models from points that a synthetic scene projects, then compares the
 * context's conversions with the scene's own projection. Most tests follow one path: a Scene gives
 * pixel and world pairs, a SceneContext calibrates on them, and ToWorld and ToPixel are held
 * against Project and Unproject. The perspective and interpolation models have tests of their own,
 * a parameterized suite puts shared behaviour to three modes, and the last tests cover switching
 * modes and refused input. Where a run should fail, its status is checked and TakeError then
 * collects the message. A few tests reach the internal context behind the id, to restore a matrix
 * or read poses.
 */
#include <numbers>

#include "api/context/context.h"
#include "api/context/resolve.h"
#include "models/calibration_test_support.h"
#include "persist/stream/stream_sequences.h"
#include "tests/persist/stream/stream_bytes.h"
#include "tests/support/heap_headroom.h"

namespace qvl::test {
namespace {

using testing::HasSubstr;

// Each row holds pixel x, pixel y, world x and world y. The world points all get z = 0, as the
// planar models need.
PointPairs Pairs(std::initializer_list<std::array<double, 4>> pixelsAndWorld) {
  PointPairs pairs;
  for (const auto& [x, y, worldX, worldY] : pixelsAndWorld)
    pairs.Add({x, y}, {worldX, worldY, 0});
  return pairs;
}

TEST(PerspectiveCalibration, RecoversTheHomographyInAnyUnit) {
  for (const double unit : {1e-16, 1e-3, 1.0, 1e6, 1e10}) {
    for (const int side : {2, 9, 30}) {
      // Spacing shrinks as points are added, so the grid keeps about the same size in the picture:
      // 100 units for a side of 2, about 6.7 for 30. A side of 2 gives just the four points that a
      // homography needs.
      const double spacing = 200 * unit / side;
      const Scene scene({.distance = 500 * unit, .tiltDegrees = 40, .grid = {side, side, spacing, spacing}});
      const SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
      ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
      // The world tolerance grows with the unit while the pixel tolerance below does not, because
      // distance and spacing scale together and leave the picture unchanged.
      EXPECT_THAT(ToWorld(context, {3, 1000}), IsNear(scene.Unproject({3, 1000}), 1e-6 * unit));
      EXPECT_THAT(ToPixel(context, scene.Unproject({1200, 7})), IsNear(Vec2{1200, 7}, 1e-6));
    }
  }
}

TEST(PerspectiveCalibration, RefusesPointsAtOrBeyondTheHorizon) {
  // The world's origin lies behind the camera, which reverses the sign of the fitted matrix.
  const Scene scene({.tiltDegrees = 60, .tiltAxisDegrees = 0});
  // Only the world coordinates are shifted; the pixels stay as they were. The fit remains exact,
  // but its origin is now 5000 away from the grid.
  PointPairs pairs = scene.GridPoints();
  for (double& y : pairs.worldY)
    y += 5000;
  const SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
  ASSERT_EQ(context.Calibrate(pairs), Q_STATUS_CALIBRATED);
  // This is the first grid point after the shift. It is in front of the camera and must be
  // accepted, whatever the sign of the fitted matrix.
  EXPECT_THAT(ToPixel(context, {0, 5000}, Q_REJECT_BEHIND), IsNear(pairs.Pixel(0), 1e-6));

  // A point 1e12 along y projects to the horizon within rounding. The second pixel lies 300 rows
  // past it.
  const Vec2 horizon = scene.Project({0, 1e12, 0}), beyond{horizon.x, horizon.y + 300};
  EXPECT_THAT(ToWorld(context, horizon), IsUnconvertible());
  EXPECT_THAT(ToWorld(context, beyond, Q_REJECT_BEHIND), IsUnconvertible());
  // Without the flag a pixel past the horizon still converts, to the world point behind the camera
  // on the same line of sight, and converting that back returns the pixel.
  EXPECT_THAT(ToPixel(context, ToWorld(context, beyond)), IsNear(beyond, 1e-6));
}

// A stored matrix can make even the record's smallest |w| so small that its thousandth is 0. A point on the
// horizon is still not in front of it.
TEST(PerspectiveCalibration, RefusesAPointOnTheHorizonWhenTheMarginIsZero) {
  const Scene scene({.tiltDegrees = 30});
  const SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  // Read by rows, this gives w = denorm_min * x, which is exactly 0 at x = 0 for every y. The
  // point (0, 5) used below lies there.
  const double horizon[] = {1, 0, 0, 0, 1, 0, std::numeric_limits<double>::denorm_min(), 0, 0};
  const test::Bytes saved = cal::WriteStream({}, [&](cal::CExchangeStream& stream) {
    cal::WriteDoubleArray(stream, horizon, 48);
    cal::WriteDoubleArray(stream, horizon, 49);
  });
  cal::CMemoryExchangeStream stream = cal::ReadStream(saved);
  cal::CCalibrationModel& model = *cal::GetCalibrationContextById(context)->model;
  ASSERT_TRUE(model.RestoreParameters(stream));
  // The model has to count as calibrated still, or the refusals below could come from a missing
  // calibration instead of from the horizon.
  ASSERT_EQ(model.status, cal::CalibrationStatus::Calibrated);

  // One point through the vector road, and one, with an angle, a point at a time.
  const cal::ImageCalibrationDescriptor& descriptor = cal::GetCalibrationContextById(context)->descriptor;
  const double world[] = {0, 5}, angle = 0;
  double pixelAngle = 0;
  for (double* const destinationAngle : {static_cast<double*>(nullptr), &pixelAngle}) {
    // The output starts at finite values, so the check passes only if the refusal is really
    // written to it.
    double pixel[] = {0, 0};
    const cal::PointListJob job{.descriptor = &descriptor,
                                .direction = cal::Direction::WorldToPixel,
                                .rejectBehind = true,
                                .count = 1,
                                .sourceX = &world[0],
                                .sourceY = &world[1],
                                .sourceAngle = &angle,
                                .destinationX = &pixel[0],
                                .destinationY = &pixel[1],
                                .destinationAngle = destinationAngle};
    // The result counts the refused points, here the one point of the list.
    EXPECT_EQ(model.TransformCoordinateList(job), 1);
    EXPECT_THAT((Vec2{pixel[0], pixel[1]}), IsUnconvertible());
  }
}

TEST(PerspectiveCalibration, FailsWithoutFourPointsInGeneralPosition) {
  const Scene scene({.tiltDegrees = 30});
  const SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
  // In the first set four points lie on y = x / 2 and only (50, 80) is off it, so any four of the
  // five include three on one line. The second set repeats (0, 90) and has just three distinct
  // points.
  const std::vector<Vec3> degenerate[] = {{{50, 80, 0}, {0, 0, 0}, {20, 10, 0}, {60, 30, 0}, {100, 50, 0}},
                                          {{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {0, 90, 0}}};
  for (const std::vector<Vec3>& points : degenerate) {
    // The noise moves the pixels, so the two observations of the repeated point differ and the
    // lines are no longer exact. The fit must still see that the world points leave it
    // undetermined.
    EXPECT_EQ(context.Calibrate(scene.Observe(points).WithNoise(0.1)), Q_STATUS_NUMERICAL_FAILURE);
    EXPECT_THAT(TakeError().text, HasSubstr("Internal numerical problem."));
  }
}

// A point and an angle, converted as a triple.
std::array<double, 3> ConvertTriple(QVL_ID id, int64_t direction, std::array<double, 3> triple) {
  // Source and destination are the same array, so the conversion also has to work in place. The
  // triple is passed by value, and the caller's copy keeps its old numbers.
  QcalTransformCoordinateList(id, direction + Q_POINT_ANGLE_TRIPLES, 1, triple.data(), nullptr, triple.data(),
                              nullptr);
  return triple;
}

// The difference is folded into -180 to 180 before its size is taken: 359.9 and 0.1 are 0.2 apart,
// not 359.8.
double TurnsApart(double a, double b) { return std::abs(std::remainder(a - b, 360)); }

// The moves of the relative system and of a region's pixels are folded into the homography. Against the
// plain steps: the homography alone (which the context applies when nothing has moved), then the shift by the
// tool's move and the relative system's origin, and the rotation of that system, and the angle added to that
// of the mapped direction.
// The run stays in progress, as the subset's own report says why it stopped.
TEST(PerspectiveCalibration, ReportsALackOfMemoryForItsPointSubset) {
  if (!kCanRunOutOfMemory)
    GTEST_SKIP() << "A sanitizer would end the process where an allocation fails.";
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);
  cal::CCalibrationContext& internal = *cal::GetCalibrationContextById(context);
  // Two million points of two doubles take 32 MiB, far more than the headroom left below, so a
  // copy of the list cannot be allocated.
  const std::vector<cal::Point2d> points(int64_t{1} << 21);
  // The record is filled directly, before the heap is limited, so that the first large allocation
  // to fail is one that the calibration itself makes.
  cal::StorePointList(internal.activeRecords->emplace_back(), points, points);
  {
    // The limit lasts for this block only, because the checks after it need memory of their own.
    const HeapHeadroom headroom(1 << 20);
    internal.model->Calibrate(cal::RunOperation::FullCalibration);
  }
  EXPECT_EQ(internal.model->status, cal::CalibrationStatus::InProgress);
  EXPECT_TRUE(Refused("Not enough host memory to do operation.", Q_ERROR_NOT_ENOUGH_MEMORY));
}

TEST(PerspectiveCalibration, ConvertsARegionInAMovedSystemAsThePlainStepsDo) {
  const Scene scene({.tiltDegrees = 35, .rollDegrees = 15, .grid = {21, 21, 10, 10}});
  const SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  // Origin, angle and tool position are all changed after the calibration, so every part of the
  // folded matrix has an effect that the comparison can see.
  QcalRelativeOrigin(context, 37.5, -12.25, 0, 33, Q_DEFAULT);
  QcalControlDouble(context, Q_TOOL_POSITION_X, 7.5);
  QcalControlDouble(context, Q_TOOL_POSITION_Y, -4.25);
  const QVL_ID image = QbufCreate(Q_IMAGE, scene.width(), scene.height(), 1, 8);
  QcalAssociate(context, image, Q_DEFAULT);
  const Vec2 offset{300, 200};
  const QVL_ID region = QbufRegion(image, 300, 200, 600, 600);
  const cal::CCalibrationContext& internal = *cal::GetCalibrationContextById(context);
  const cal::TranslationAndAngle relative =
      cal::GetPoseTranslationAndAngle(internal.descriptor.Pose(cal::CoordinateSystemValue::Relative));
  const double radians = relative.angle * 0.017453292519943295;
  const double c = std::cos(radians), s = std::sin(radians);
  const cal::Point3d tool = cal::GetPoseTranslation(internal.descriptor),
                     toolAtCalibration = cal::GetPoseTranslation(internal.LastRecord()->coordinateSystems);
  // The subtraction must be exact. A rounding error here would enter the expected values and use
  // up part of the 1e-12 bound.
  ASSERT_EQ(tool.x - toolAtCalibration.x, 7.5);
  // The tool's move carries the points along and the relative origin is taken off: with a move of
  // 7.5 and an origin at 37.5, the shift in x is -30.
  const Vec2 shift{tool.x - toolAtCalibration.x - relative.translation.x,
                   tool.y - toolAtCalibration.y - relative.translation.y};

  std::vector<std::array<double, 3>> pixels;
  // An 8 by 8 raster runs from about -40 to 610, past both edges of the 600 pixel region. The
  // angles go round from 0 to 354.375 degrees.
  for (int i = 0; i < 64; ++i)
    pixels.push_back({-40 + 650 * (i % 8) / 7.0 + 0.25, -40 + 650 * (i / 8) / 7.0, 5.625 * i});
  std::vector<std::array<double, 3>> toWorld, toPixel;
  // Everything is converted through the region first, while the systems are still moved. The way
  // back starts from the world values just found, so both directions are covered.
  for (const auto& pixel : pixels) {
    toWorld.push_back(ConvertTriple(region, Q_FROM_PIXELS, pixel));
    toPixel.push_back(ConvertTriple(region, Q_TO_PIXELS, toWorld.back()));
  }

  // Putting the origin and the tool back leaves the context with the homography alone, which the
  // plain steps below build on. This must come after the loop above, whose results depend on the
  // moved systems.
  QcalRelativeOrigin(context, 0, 0, 0, 0, Q_DEFAULT);
  QcalControlDouble(context, Q_TOOL_POSITION_X, toolAtCalibration.x);
  QcalControlDouble(context, Q_TOOL_POSITION_Y, toolAtCalibration.y);
  // A few units in the last place of coordinates below 1000 (at most 2.5e-13 was seen), and of angles below
  // 360.
  constexpr double kBound = 1e-12, kAngleBound = 1e-12;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const auto [x, y, angle] = pixels[i];
    // The context knows nothing of the region, so the region's offset is added by hand.
    const auto [u, v, mappedAngle] =
        ConvertTriple(context, Q_FROM_PIXELS, {x + offset.x, y + offset.y, angle});
    const Vec2 moved{u + shift.x, v + shift.y};
    // World coordinates are read in the turned system, which rotates the shifted point by the
    // opposite angle.
    const Vec2 world{moved.x * c + moved.y * s, moved.y * c - moved.x * s};
    EXPECT_THAT((Vec2{toWorld[i][0], toWorld[i][1]}), IsNear(world, kBound));
    EXPECT_LE(TurnsApart(toWorld[i][2], mappedAngle + relative.angle), kAngleBound);

    const auto [worldX, worldY, worldAngle] = toWorld[i];
    // The same steps undone in reverse order: rotate first, then take the shift off. Swapping them
    // would rotate the shift as well.
    const Vec2 back{c * worldX - s * worldY - shift.x, s * worldX + c * worldY - shift.y};
    const auto [px, py, pixelAngle] =
        ConvertTriple(context, Q_TO_PIXELS, {back.x, back.y, worldAngle - relative.angle});
    EXPECT_THAT((Vec2{toPixel[i][0], toPixel[i][1]}), IsNear((Vec2{px - offset.x, py - offset.y}), kBound));
    EXPECT_LE(TurnsApart(toPixel[i][2], pixelAngle), kAngleBound);
  }
  // The region is a part of the image and is freed before it.
  QvlFree(region);
  QvlFree(image);
}

TEST(LinearInterpolation, IsExactAtItsPointsAndCloseBetweenThem) {
  const Scene scene({.distortion = -0.15, .tiltDegrees = 20, .rollDegrees = 15});
  const PointPairs pairs = scene.GridPoints();
  const SceneContext context(Q_LINEAR_INTERPOLATION, scene);
  ASSERT_EQ(context.Calibrate(pairs), Q_STATUS_CALIBRATED);
  // The calibration points are the corners of the mesh, so they map onto themselves and the errors
  // are exactly 0, even with a distorted lens.
  EXPECT_EQ(context.Inquire(Q_OVERALL_MAX_PIXEL_ERROR), 0);
  EXPECT_EQ(context.Inquire(Q_OVERALL_MAX_WORLD_ERROR), 0);

  RandomSource random(1);
  for (int i = 0; i < 200; ++i) {
    // The points stay a little inside the grid's edge, as one outside the mesh would be refused by
    // the flag and not interpolated.
    const Vec2 world{random.Uniform(1, 199), random.Uniform(1, 159)};
    const Vec2 pixel = scene.Project({world.x, world.y, 0});
    EXPECT_THAT(ToWorld(context, pixel, Q_REJECT_OUTSIDE), IsNear(world, 0.2));
    EXPECT_THAT(ToPixel(context, world, Q_REJECT_OUTSIDE), IsNear(pixel, 0.7));
  }
}

TEST(LinearInterpolation, ExtrapolatesUnlessToldNotTo) {
  const SceneContext context(Q_LINEAR_INTERPOLATION, Scene());
  // One triangle sets the whole map: x = (px - 10) / 20 and y = (py - 10) / 40. The pixel (-190,
  // 410) therefore extrapolates to (-200 / 20, 400 / 40) = (-10, 10).
  ASSERT_EQ(context.Calibrate(Pairs({{10, 10, 0, 0}, {30, 10, 1, 0}, {10, 50, 0, 1}})), Q_STATUS_CALIBRATED);
  EXPECT_THAT(ToWorld(context, {-190, 410}), IsNear(Vec2{-10, 10}, 1e-12));
  EXPECT_THAT(ToWorld(context, {-190, 410}, Q_REJECT_OUTSIDE), IsUnconvertible());
  // The point lies within the bounds of the three corners but past the slanted side, as 0.6 + 0.6
  // > 1. A test against the bounding box alone would let it through.
  EXPECT_THAT(ToPixel(context, {0.6, 0.6}, Q_REJECT_OUTSIDE), IsUnconvertible());
}

TEST(LinearInterpolation, FailsWhenThePointsMakeNoMesh) {
  const SceneContext context(Q_LINEAR_INTERPOLATION, Scene());
  // Two different pixels share the world point (0, 1), so the mesh would fold onto itself on the
  // world side.
  EXPECT_EQ(context.Calibrate(Pairs({{0, 0, 0, 0}, {9, 0, 1, 0}, {0, 9, 0, 1}, {9, 9, 0, 1}})),
            Q_STATUS_DEGENERATE_POINTS);
  EXPECT_THAT(TakeError().text, HasSubstr("Some calibration points internally overlap."));
  // The pixels form a proper triangle, but their world points all lie on y = 0, which leaves a
  // triangle without area.
  EXPECT_EQ(context.Calibrate(Pairs({{0, 0, 0, 0}, {9, 0, 1, 0}, {0, 9, 2, 0}})), Q_STATUS_DEGENERATE_POINTS);
  EXPECT_EQ(context.Inquire(Q_IS_CALIBRATED), 0);
}

// The parameter is the calibration mode, so each test below has to hold for any of the modes
// listed at the end of the suite.
class EveryModel : public testing::TestWithParam<int64_t> {};

// The world's angle of the pixel direction (cos a, -sin a), from two true points close together.
double TrueWorldAngle(const Scene& scene, Vec2 pixel, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  const Vec2 a = scene.Unproject(pixel);
  // The step is 0.01 pixel, short enough for the chord to stand for the tangent. Image y points
  // down, so a positive angle subtracts from y, and the world angle below is taken with y reversed
  // in the same way.
  const Vec2 b = scene.Unproject({pixel.x + 0.01 * std::cos(radians), pixel.y - 0.01 * std::sin(radians)});
  return std::atan2(a.y - b.y, b.x - a.x) * 180 / std::numbers::pi;
}

TEST_P(EveryModel, ConvertsPointsAndAnglesOfARegionIntoAMovedRelativeSystem) {
  const Scene scene({.tiltDegrees = 30, .rollDegrees = 20, .grid = {41, 51, 4, 4}});
  const SceneContext context(GetParam(), scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  QcalRelativeOrigin(context, 100, 40, 0, 90, Q_DEFAULT);
  const QVL_ID image = QbufCreate(Q_IMAGE, scene.width(), scene.height(), 1, 8);
  QcalAssociate(context, image, Q_DEFAULT);
  const QVL_ID region = QbufRegion(image, 300, 200, 600, 600);

  // The point lies (21, 30) from the relative origin. In the system turned by 90 degrees that
  // reads (-30, 21).
  const Vec2 pixel = scene.Project({121, 70, 0});
  const double start[] = {pixel.x - 300, pixel.y - 200, 25};
  double triple[] = {start[0], start[1], start[2]};
  QcalTransformCoordinateList(region, Q_FROM_PIXELS + Q_POINT_ANGLE_TRIPLES, 1, triple, nullptr, triple,
                              nullptr);
  EXPECT_THAT((Vec2{triple[0], triple[1]}), IsNear(Vec2{-30, 21}, 0.01));
  // Taking off the system's 90 degrees makes the angle negative, and the reported one is brought
  // back into the range from 0 to 360.
  EXPECT_NEAR(triple[2], TrueWorldAngle(scene, pixel, 25) - 90 + 360, 0.2);
  QcalTransformCoordinateList(region, Q_TO_PIXELS + Q_POINT_ANGLE_TRIPLES, 1, triple, nullptr, triple,
                              nullptr);
  EXPECT_THAT(triple, testing::Pointwise(testing::DoubleNear(0.2), start));
  QvlFree(region);
  QvlFree(image);
}

TEST_P(EveryModel, NoticesAMirroredWorld) {
  const Scene scene({.tiltDegrees = 30});
  PointPairs pairs = scene.GridPoints();
  const SceneContext context(GetParam(), scene);
  for (const bool mirrored : {true, false}) {
    // The sign flips on each pass over the same pairs: the first pass mirrors them, the second
    // restores them. The flag must be set and then cleared on one context.
    for (double& y : pairs.worldY)
      y = -y;
    ASSERT_EQ(context.Calibrate(pairs), Q_STATUS_CALIBRATED);
    EXPECT_EQ(context.Inquire(Q_AXES_FLIPPED), mirrored);
  }
}

TEST_P(EveryModel, ReportsTheErrorsThatItsConversionsShow) {
  const Scene scene({.distortion = 0.1, .tiltDegrees = 30});
  // Distortion and noise leave the perspective fit with real errors to report. Interpolation
  // passes through its points and must report next to none.
  const PointPairs pairs = scene.GridPoints().WithNoise(0.3);
  const SceneContext context(GetParam(), scene);
  ASSERT_EQ(context.Calibrate(pairs), Q_STATUS_CALIBRATED);
  double pixelSum = 0, worldMaximum = 0;
  for (int64_t i = 0; i < pairs.size(); ++i) {
    const Vec2 world{pairs.worldX[i], pairs.worldY[i]};
    pixelSum += Distance(ToPixel(context, world), pairs.Pixel(i));
    worldMaximum = std::max(worldMaximum, Distance(ToWorld(context, pairs.Pixel(i)), world));
  }

  // They are those of the points as they were given, wherever the relative system has gone since.
  QcalRelativeOrigin(context, 10, 20, 0, 30, Q_DEFAULT);
  EXPECT_NEAR(context.Inquire(Q_OVERALL_MEAN_PIXEL_ERROR), pixelSum / static_cast<double>(pairs.size()),
              1e-9);
  EXPECT_NEAR(context.Inquire(Q_OVERALL_MAX_WORLD_ERROR), worldMaximum, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryModel,
                         testing::Values(Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA));

TEST(CalibrationRun, AnOperationCanSwitchThePlanarMode) {
  // The view is only rolled, not tilted, so a uniform transformation fits it as exactly as the
  // richer models do.
  const Scene scene({.rollDegrees = 10});
  const SceneContext context(Q_UNIFORM_TRANSFORMATION, scene);
  for (const int64_t operation : {Q_DEFAULT, Q_PLANAR_PERSPECTIVE, Q_LINEAR_INTERPOLATION}) {
    ASSERT_EQ(context.Calibrate(scene.GridPoints(), operation), Q_STATUS_CALIBRATED);
    // The default operation keeps the mode the context was created with; naming a planar mode
    // switches to it.
    EXPECT_EQ(context.Inquire(Q_MODEL_MODE), operation == Q_DEFAULT ? Q_UNIFORM_TRANSFORMATION : operation);
    EXPECT_THAT(ToWorld(context, {5, 9}), IsNear(scene.Unproject({5, 9}), 1e-6));
    QcalRelativeOrigin(context, 10, 20, 0, 30, Q_DEFAULT);  // which the next calibration undoes
  }
}

TEST(CalibrationRun, UnusableInputLeavesNoRecordAndNoCalibration) {
  // The first case has one point too few. In the second the pixels are collinear although the
  // world points form a square, and in the third a single NaN spoils an otherwise usable set.
  const struct {
    PointPairs pairs;
    int64_t status;
    const char* message;
  } cases[] = {{Pairs({{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}}), Q_STATUS_NOT_CALIBRATED,
                "Invalid number of calibration"},
               {Pairs({{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 0, 1}, {5, 5, 1, 1}}), Q_STATUS_DEGENERATE_POINTS,
                "must not be all collinear."},
               {Pairs({{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {NAN, 1, 1, 1}}), Q_STATUS_NUMERICAL_FAILURE,
                "Invalid input data."}};
  const Scene scene;
  const SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
  for (const auto& input : cases) {
    // Each pass starts from a good calibration, so the zeros below show that the failed run
    // removed it together with its record.
    ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
    EXPECT_EQ(context.Calibrate(input.pairs), input.status);
    EXPECT_THAT(TakeError().text, HasSubstr(input.message));
    EXPECT_EQ(context.Inquire(Q_RECORD_COUNT), 0);
    EXPECT_EQ(context.Inquire(Q_IS_CALIBRATED), 0);
  }
}

}  // namespace
}  // namespace qvl::test
