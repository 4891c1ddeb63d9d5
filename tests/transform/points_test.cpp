/*
 * Checks the conversion of 2D points, and of single results such as lengths, areas and angles,
 * between pixels and world units. The first group calls the list functions on both roads, covering
 * the array layouts, uncalibrated contexts, points that a camera cannot place and arguments that
 * must be refused. The second group passes results through three small helpers, for a whole
 * object, a region around a pixel or one position. It compares them with pixel sizes worked out by
 * hand or with small steps unprojected through the synthetic scene. Failed conversions are
 * recognized by DBL_MAX.
 */
#include <cmath>
#include <numbers>
#include <random>

#include "transform/calibrated_scene.h"

namespace qvl::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;

using PointList = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(PointList);

// Pointwise also fails when the lengths differ, so this checks the number of values too.
auto AreNear(std::vector<double> expected) { return Pointwise(DoubleNear(1e-9), std::move(expected)); }

TEST_P(PointList, ReadsAndWritesEveryLayout) {
  // A quarter turn: (x, y) lies at (10 + 2 y, 20 - 2 x).
  const OwnedId image = NewImage();
  QcalUniform(image, 10, 20, 2, 2, 90, Q_DEFAULT);

  std::vector<double> x(2), y(2), pairs = {1, 2, 3, 4};
  // A layout applies to each side by its Y pointer: the source passes none and is read as pairs,
  // while the destination passes one and gets separate arrays. By the formula above, (1, 2)
  // becomes (10 + 4, 20 - 2) = (14, 18).
  QcalTransformCoordinateList(image, Q_FROM_PIXELS + Q_POINT_PAIRS, 2, pairs.data(), nullptr, x.data(),
                              y.data());
  EXPECT_THAT(x, AreNear({14, 18}));
  EXPECT_THAT(y, AreNear({18, 14}));

  // Cleared first, so that the old pairs cannot pass for the result.
  pairs.assign(4, 0);
  QcalTransformCoordinateList(image, Q_TO_PIXELS + Q_POINT_PAIRS, 2, x.data(), y.data(), pairs.data(),
                              nullptr);
  EXPECT_THAT(pairs, AreNear({1, 2, 3, 4}));

  std::vector<double> angles = {350, 10};
  // Source and destination are the same arrays, so each point has to be read whole before any of
  // it is written. The quarter turn adds 90 degrees: 350 becomes 440, which wraps to 80.
  QcalTransformCoordinateList(image, Q_FROM_PIXELS + Q_POINT_PAIRS_AND_ANGLES, 2, pairs.data(), angles.data(),
                              pairs.data(), angles.data());
  EXPECT_THAT(pairs, AreNear({14, 18, 18, 14}));
  EXPECT_THAT(angles, AreNear({80, 100}));

  // Without source angles there are none to convert, and the destination's are left as they are.
  pairs = {1, 2, 3, 4};
  QcalTransformCoordinateList(image, Q_FROM_PIXELS + Q_POINT_PAIRS_AND_ANGLES, 2, pairs.data(), nullptr,
                              pairs.data(), angles.data());
  EXPECT_THAT(pairs, AreNear({14, 18, 18, 14}));
  EXPECT_THAT(angles, AreNear({80, 100}));

  std::vector<double> triples = {14, 18, 80, 18, 14, 100};
  // Going back takes 90 away, so 80 becomes -10 and wraps to 350.
  QcalTransformCoordinateList(image, Q_TO_PIXELS + Q_POINT_ANGLE_TRIPLES, 2, triples.data(), nullptr,
                              triples.data(), nullptr);
  EXPECT_THAT(triples, AreNear({1, 2, 350, 3, 4, 10}));
}

TEST_P(PointList, AnUncalibratedContextCopies) {
  const OwnedId context = NewContext(Q_PINHOLE_CAMERA);
  // The angle is beyond a full turn on purpose: a plain copy keeps 400, where a conversion would
  // wrap it to 40.
  const double triple[] = {1, 2, 400};
  double result[3] = {};
  QcalTransformCoordinateList(context, Q_TO_PIXELS + Q_POINT_ANGLE_TRIPLES, 1, triple, nullptr, result,
                              nullptr);
  EXPECT_THAT(result, ElementsAre(1, 2, 400));
  QcalTransformResult(context, Q_FROM_PIXELS, Q_MEASURED_AREA, 7, result);
  EXPECT_EQ(result[0], 7);
}

TEST_P(PointList, AnImageAssociatedBeforeTheCalibrationUsesTheContextsCamera) {
  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  const OwnedId image = NewImage();
  QcalAssociate(context, image, Q_DEFAULT);
  context.Calibrate(scene.GridPoints());
  const OwnedId region(QbufRegion(image, 10, 20, 5, 5));
  // The region starts at (10, 20) of the image, so its pixel (1, 2) is the image's (11, 22).
  EXPECT_THAT(ToWorld(region, {1, 2}), IsNear(scene.Unproject({11, 22}), 1e-6));
}

// A NaN, or a square too large to hold, cannot be placed against the horizon: the point is refused, where it
// would convert to NaN.
TEST_P(PointList, ACameraRefusesPointsThatItCannotPlaceAgainstItsHorizon) {
  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::pair<int64_t, std::vector<double>> cases[] = {
      {Q_FROM_PIXELS, {nan, 100, 1e160, 100, inf, 5}},
      {Q_TO_PIXELS, {nan, 100, 100, inf}},
  };
  for (const auto& [direction, refused] : cases) {
    std::vector<double> points = refused;
    // A good point follows the refused ones, to show that they do not spoil the rest of the list.
    points.insert(points.end(), {100, 100});
    QcalTransformCoordinateList(context, direction + Q_POINT_PAIRS, std::ssize(points) / 2, points.data(),
                                nullptr, points.data(), nullptr);
    EXPECT_THAT(std::vector(points.begin(), points.end() - 2), testing::Each(DBL_MAX)) << direction;
    // The bound rules out DBL_MAX, and a NaN fails it too, since it compares false.
    EXPECT_LT(std::abs(points.end()[-2]) + std::abs(points.end()[-1]), 1e4) << direction;
  }
}

TEST_P(PointList, RefusesWhatWouldTouchMemoryThatItWasNotGiven) {
  const OwnedId context = NewContext(Q_DEFAULT);
  double v[3] = {5, 5, 5};
  const struct {
    int64_t type;
    double *sourceX, *sourceY, *destinationX, *destinationY;
    const char* message;
  } cases[] = {
      {3, v, v, v, v, "Invalid transformation type."},
      {1 + Q_POINT_PAIRS + Q_POINT_ANGLE_TRIPLES, v, v, v, v, "Invalid transformation type."},
      {1, v, nullptr, nullptr, v, "Invalid input data."},
      {1, v, v, v, nullptr, "Invalid output variable address."},
      {1 + Q_POINT_PAIRS, v, v, nullptr, v, "Invalid output variable address."},
  };
  for (const auto& c : cases) {
    QcalTransformCoordinateList(context, c.type, 1, c.sourceX, c.sourceY, c.destinationX, c.destinationY);
    EXPECT_TRUE(Refused(c.message)) << c.type;
  }
  // Both layouts carry an angle, and a call for a single point has nowhere to pass one.
  for (const int64_t layout : {Q_POINT_ANGLE_TRIPLES, Q_POINT_PAIRS_AND_ANGLES}) {
    QcalTransformCoordinate(context, Q_FROM_PIXELS + layout, 0, 0, v, v);
    EXPECT_TRUE(Refused("Invalid transformation type.")) << layout;
  }
  // Pairs leave one point where it is, as each side has its own Y.
  QcalTransformCoordinate(context, Q_FROM_PIXELS + Q_POINT_PAIRS, 5, 5, v, v + 1);
  EXPECT_TRUE(NoError());
  QcalTransformCoordinate(NewImage(), Q_FROM_PIXELS, 0, 0, v, v);
  EXPECT_TRUE(Refused("No calibration associated to the object.", Q_ERROR_PARAMETER));
  // A length is accepted over a region but not at a single position, where only angles are
  // converted in these tests.
  QcalTransformResultAtPosition(context, Q_FROM_PIXELS, Q_MEASURED_LENGTH, 0, 0, 1, v);
  EXPECT_TRUE(Refused("Invalid result type."));
  QcalTransformResult(context, Q_FROM_PIXELS + Q_REJECT_OUTSIDE, Q_ANGLE, 1, v);
  EXPECT_TRUE(Refused("Invalid transformation type."));
  QcalTransformCoordinateList(context, Q_FROM_PIXELS, 0, v, v, v, v);
  EXPECT_TRUE(IsChecking() ? Refused("Invalid input data.") : NoError());
  // The calls for single values above pass 0 or 1, and an uncalibrated context copies, so a
  // refused call that wrote anyway would show among the fives.
  EXPECT_THAT(v, ElementsAre(5, 5, 5));
}

using Result = ApiTest;

// The result overwrites the argument, so a call that writes nothing returns its input unchanged.
double Whole(QVL_ID id, int64_t type, int64_t resultType, double value) {
  QcalTransformResult(id, type, resultType, value, &value);
  return value;
}

// The region reaches two pixels to each side and is given in pixels in both directions, even when
// the value is in world units.
double Around(Vec2 pixel, QVL_ID id, int64_t type, int64_t resultType, double value) {
  QcalTransformResultInRegion(id, type, resultType, pixel.x - 2, pixel.y - 2, pixel.x + 2, pixel.y + 2, value,
                              &value);
  return value;
}

// Unlike the region above, the position belongs to the source side: a pixel when converting from
// pixels, a world point when converting to them.
double AngleAt(Vec2 position, QVL_ID id, int64_t type, double degrees) {
  QcalTransformResultAtPosition(id, type, Q_ANGLE, position.x, position.y, degrees, &degrees);
  return degrees;
}

TEST_F(Result, ScalesByThePixelSizeWhetherADescriptorOrAModelKnowsIt) {
  // Pixels of 0.5 x 0.25 world units.
  const OwnedId image = NewImage();
  QcalUniform(image, 0, 0, 0.5, 0.25, 0, Q_DEFAULT);
  const Scene scene({.focal = 1000, .aspect = 2});
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE, scene);

  const double flattened = std::atan(0.5) * 180 / std::numbers::pi;
  // Lengths without a direction use the harmonic mean of the pixel sizes, 2 / (1 / 0.5 + 1 / 0.25)
  // = 1 / 3, so 9 pixels give 3. Areas use the product, 8 * 0.125 = 1. The diagonal at 315 degrees
  // flattens to atan(0.25 / 0.5), about 26.6 degrees below the X axis, or 333.4.
  const struct {
    int64_t resultType;
    double pixels, world, worldOfSquarePixels;
  } cases[] = {{Q_MEASURED_ALONG_X, 10, 5, 2.5},
               {Q_MEASURED_ALONG_Y, 10, 2.5, 2.5},
               {Q_MEASURED_LENGTH, 9, 3, 2.25},
               {Q_MEASURED_AREA, 8, 1, 0.5},
               {Q_ANGLE, 315, 360 - flattened, 360 - flattened}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resultType);
    const auto expectBothWays = [&](QVL_ID id, int64_t option, double world) {
      EXPECT_NEAR(Whole(id, Q_FROM_PIXELS + option, c.resultType, c.pixels), world, 1e-6);
      EXPECT_NEAR(Whole(id, Q_TO_PIXELS + option, c.resultType, world), c.pixels, 1e-6);
      EXPECT_NEAR(Around({9, 9}, id, Q_FROM_PIXELS + option, c.resultType, c.pixels), world, 1e-6);
      EXPECT_NEAR(Around({9, 9}, id, Q_TO_PIXELS + option, c.resultType, world), c.pixels, 1e-6);
    };
    expectBothWays(image, 0, c.world);
    // The image ignores the option. The context below takes the Y size for both axes, so length 9
    // gives 9 * 0.25 = 2.25 and area 8 gives 8 * 0.0625 = 0.5, while the angle stays as it was.
    expectBothWays(image, Q_Y_SCALE_ONLY, c.world);
    expectBothWays(context, 0, c.world);
    expectBothWays(context, Q_Y_SCALE_ONLY, c.worldOfSquarePixels);
  }
}

TEST_F(Result, NegativePixelSizesTurnAnglesButShrinkNothing) {
  const OwnedId context = NewContext(Q_UNIFORM_TRANSFORMATION), corrected = NewImage();
  QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT);
  QcalControlInt64(context, Q_CORRECTION_MODE, Q_USER_DEFINED);
  QcalControlDouble(context, Q_USER_SCALE_Y, -2);
  // Flipping Y alone mirrors 30 degrees to -30, which is 330; flipping both axes is a half turn,
  // 30 + 180 = 210. Lengths and areas use the magnitudes, 5 * 2 and 5 * 4.
  for (const auto& [scaleX, angle] : {std::pair{2, 330}, {-2, 210}}) {
    QcalControlDouble(context, Q_USER_SCALE_X, scaleX);
    // The corrected image gets its pixel sizes from the scales set on the context, so it has to be
    // made again after each change.
    QcalTransformImage(NewImage(), corrected, context, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
    EXPECT_NEAR(Whole(corrected, Q_FROM_PIXELS, Q_ANGLE, 30), angle, 1e-9);
    EXPECT_EQ(Whole(corrected, Q_FROM_PIXELS, Q_MEASURED_LENGTH, 5), 10);
    EXPECT_EQ(Whole(corrected, Q_FROM_PIXELS, Q_MEASURED_AREA, 5), 20);
  }
}

TEST_F(Result, AnAngleInARegionWithoutPixelsFails) {
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE, Scene({.tiltDegrees = 40}));
  EXPECT_NE(Around({10, 10}, context, Q_FROM_PIXELS, Q_ANGLE, 30), DBL_MAX);
  // An empty region would give 0 whatever the angle, and an inverted one would turn it by half a circle.
  for (const int64_t last : {9, 5}) {
    // Bounds are inclusive: columns 10 to 9 are none, and 10 to 5 run backwards. Starting at 0
    // makes an untouched result fail the comparison.
    double result = 0;
    QcalTransformResultInRegion(context, Q_FROM_PIXELS, Q_ANGLE, 10, 10, last, 20, 30, &result);
    EXPECT_EQ(result, DBL_MAX) << last;
  }
}

TEST_F(Result, WrapsAnAngleIntoAHalfOpenTurn) {
  const OwnedId image = NewImage();
  // Unit pixels without rotation leave an angle as it is, so only the wrapping is under test.
  QcalUniform(image, 0, 0, 1, 1, 0, Q_DEFAULT);
  // The fixed seed repeats the same angles on each run. The exponents spread them from tiny
  // fractions of a degree to values whose spacing is several degrees.
  std::mt19937_64 random(7);
  std::vector<double> angles = {-1e-15,    -90, 720, std::nextafter(720, 0), -std::nextafter(720, 0),
                                1e10 + 0.1};
  for (int exponent = -30; exponent < 56; ++exponent)
    angles.push_back(std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), exponent));
  for (const double angle : angles) {
    // a - 360 floor(a / 360), which rounds up to a whole turn for a tiny negative angle.
    const double turns = std::floor(angle * 0.002777777777777778), wrapped = angle - 360 * turns;
    EXPECT_EQ(Whole(image, Q_FROM_PIXELS, Q_ANGLE, angle), wrapped == 360 ? 0 : wrapped) << angle;
  }
}

TEST_F(Result, FollowsThePerspectiveAtItsPlace) {
  const Scene scene({.distortion = 0.15, .tiltDegrees = 40, .rollDegrees = 30});
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
  for (const Vec2 pixel : {Vec2{100, 100}, Vec2{1100, 900}}) {
    // Two pixels along X, centred on the place, stand for the local scale there; the converted
    // length of 2 has to agree with this distance.
    const double length =
        Distance(scene.Unproject({pixel.x - 1, pixel.y}), scene.Unproject({pixel.x + 1, pixel.y}));
    EXPECT_NEAR(Around(pixel, context, Q_FROM_PIXELS, Q_MEASURED_ALONG_X, 2), length, 1e-4);

    // A short step left and up is the pixel direction 135 degrees, as Y grows downwards. The world
    // angle negates Y for the same reason, and adding 360 before fmod keeps it from being
    // negative.
    const Vec2 from = scene.Unproject(pixel), to = scene.Unproject({pixel.x - 0.01, pixel.y - 0.01});
    const double degrees =
        std::fmod(360 + std::atan2(from.y - to.y, to.x - from.x) * 180 / std::numbers::pi, 360);
    EXPECT_NEAR(Around(pixel, context, Q_FROM_PIXELS, Q_ANGLE, 135), degrees, 0.01);
    EXPECT_NEAR(Around(pixel, context, Q_TO_PIXELS, Q_ANGLE, degrees), 135, 0.01);
    EXPECT_NEAR(AngleAt(pixel, context, Q_FROM_PIXELS, 135), degrees, 0.05);
    EXPECT_NEAR(AngleAt(from, context, Q_TO_PIXELS, degrees), 135, 0.05);
  }
}

TEST_F(Result, FailsBeyondTheHorizon) {
  const Scene scene = HorizonScene();
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE, scene);
  // The horizon leaves either row 5 or row 122 in the sky. Unproject gives NaN beyond it, which
  // picks the row.
  const Vec2 sky{80, std::isnan(scene.Unproject({80, 5}).x) ? 5.0 : 122.0};
  EXPECT_EQ(Around(sky, context, Q_FROM_PIXELS + Q_REJECT_BEHIND, Q_MEASURED_AREA, 1), DBL_MAX);
  EXPECT_EQ(Around(sky, context, Q_TO_PIXELS + Q_REJECT_BEHIND, Q_ANGLE, 1), DBL_MAX);
  EXPECT_EQ(AngleAt(sky, context, Q_FROM_PIXELS + Q_REJECT_BEHIND, 1), DBL_MAX);
}

}  // namespace
}  // namespace qvl::test
