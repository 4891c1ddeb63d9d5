/*
 * Tests the calculations behind the drawings directly: rounding to nice units, laying out the
 * axes, and finding the part of the image that sees the ground. ViewOf turns a calibrated context
 * into the WorldView that the layout functions take. The last two suites instead alter the record
 * that a calibration has stored, to bring about states that the drawing must cope with, and then
 * draw from it.
 */
#include "api/context/resolve.h"
#include "transform/draw/axes_layout.h"
#include "transform/draw/drawing_testing.h"
#include "transform/draw/nice_value.h"
#include "transform/draw/visible_region.h"

namespace qvl::cal {
namespace {

using Layout = test::ApiTest;

// The context is looked up and dereferenced without a check, so the identifier must name an
// existing one. The empty last member leaves the view without a zoom, and a test may set one
// afterwards.
WorldView ViewOf(QVL_ID contextId, int64_t width = test::kWidth, int64_t height = test::kHeight) {
  const CCalibrationContext& context = *GetCalibrationContextById(contextId);
  return {context, context.descriptor, width, height, {}};
}

TEST(NiceValues, RoundOnALogarithmicScale) {
  const struct {
    double number, down, nearest, up;
  } cases[] = {{0.14, 0.1, 0.1, 0.2}, {0.3, 0.2, 0.2, 0.5}, {0.8, 0.5, 1, 1},     {1.5, 1, 2, 2},
               {7.1, 5, 10, 10},      {44.8, 20, 50, 50},   {100, 100, 100, 100}, {7e6, 5e6, 1e3, 1e7}};
  for (const auto& [number, down, nearest, up] : cases) {
    EXPECT_DOUBLE_EQ(NiceValueToDouble(RoundDownNice(number)), down);
    EXPECT_DOUBLE_EQ(NiceValueToDouble(NearestNiceClamped(number, {.exponent = -3}, {.exponent = 3})),
                     nearest);
    EXPECT_DOUBLE_EQ(NiceValueToDouble(RoundUpNice(number)), up);
  }
  // Both ranges are 100 long, but 0 to 100 holds six multiples of 20 and 1 to 101 only five, which
  // leads to the smaller unit.
  EXPECT_EQ(NiceValueToDouble(MaximumUnit(0, 100)), 20);
  EXPECT_EQ(NiceValueToDouble(MaximumUnit(1, 101)), 10);
}

TEST_F(Layout, AWideViewGetsNoMoreThan1024Ticks) {
  const std::optional layout = LayOutAxes(ViewOf(Q_DEFAULT_UNIFORM_CALIBRATION, 60000, 60000), false);
  // A unit of 50 would make 1200 ticks across 60000, and 100 makes 600.
  EXPECT_EQ(layout.value().x.minor, 100);
}

// The world's bounding box is checked against the view, the pixels against the destination.
TEST_F(Layout, PlacesTheAxesOnTheDestinationWhateverPartOfItTheViewShows) {
  // Turned by 45 degrees, with the origin at pixel (330, 20): in the view's bounding box of the world and on
  // the destination, though a zoom of 2 shows only its pixels up to x = 319.5.
  const test::OwnedId context = test::NewContext(Q_UNIFORM_TRANSFORMATION);
  const double half = std::sqrt(0.5);
  // The offset is minus the turned position of pixel (330, 20): 330 + 20 = 350 and 330 - 20 = 310,
  // each times the sine of 45 degrees.
  QcalUniform(context, -half * 350, half * 310, 1, 1, 45, Q_DEFAULT);
  WorldView view = ViewOf(context);
  view.viewport.zoom = {2, 2};
  const std::optional layout = LayOutAxes(view, false);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->crossing, (Point2d{0, 0}));
  EXPECT_NEAR(layout->crossingPixel.x, 330, 1e-9);
  EXPECT_NEAR(layout->crossingPixel.y, 20, 1e-9);
}

TEST_F(Layout, TheRegionEndsOnBothSidesWherePixelsHaveGrownFiftyfold) {
  // The horizon crosses the image in eight ways, and cuts off one corner or two.
  for (double roll = 0; roll < 360; roll += 45) {
    SCOPED_TRACE(roll);
    const test::Scene scene({.width = test::kWidth,
                             .height = test::kHeight,
                             .focal = 700,
                             .distance = 380,
                             .tiltDegrees = 75,
                             .tiltAxisDegrees = 0,
                             .rollDegrees = roll});
    const test::SceneContext context = test::Calibrated(Q_PLANAR_PERSPECTIVE, scene);
    const std::vector<RegionPoint> region = FindVisibleRegion(ViewOf(context));
    // Cutting one corner off a rectangle leaves three corners and two new points, five in all.
    // Cutting off two leaves four.
    ASSERT_THAT(region.size(), testing::AnyOf(4U, 5U));
    // The scale where a pixel covers the least ground, against which the growth is measured.
    const Point2d best =
        std::ranges::min(region, {}, [](RegionPoint point) { return point.scale.x * point.scale.y; }).scale;

    for (size_t index = 0; index < region.size(); ++index) {
      const test::Vec2 pixel = scene.Project({region[index].world.x, region[index].world.y, 0});
      // True at x = -0.5 and at 639.5, the outer edges of the image.
      const bool onSide = std::abs(std::abs(pixel.x - 319.5) - 320) < 1e-3;
      const bool onTopOrBottom = std::abs(std::abs(pixel.y - 239.5) - 240) < 1e-3;
      // The region starts with the two ends of the cut, each on a single edge of the image. The
      // points after them are corners of the image and lie on two edges.
      EXPECT_EQ(onSide + onTopOrBottom, index < 2 ? 1 : 2);
      if (index < 2) {
        EXPECT_THAT(std::max(region[index].scale.x / best.x, region[index].scale.y / best.y),
                    testing::AllOf(testing::Gt(45), testing::Le(50)));
      }
    }
  }
}

using StoredFiducial = test::ApiTest;

TEST_F(StoredFiducial, WithTooFewCornersCountsAsNone) {
  const test::SceneContext context = test::Calibrated(Q_PLANAR_PERSPECTIVE, test::TiltedScene(0));
  CalibrationPointRecord& record = *GetCalibrationContextById(context)->LastRecord();
  record.fiducialType = FiducialType::Code;
  // Seven numbers make three corners and half of a fourth, where an outline of four needs eight.
  record.fiducialValues = {10, 10, 50, 10, 50, 50, 10};
  EXPECT_THAT(test::Draw(context, test::Blank(), Q_DRAW_GRID_FIDUCIAL).marks(), testing::IsEmpty());
  EXPECT_TRUE(test::Refused("Q_GRID_FIDUCIAL must be used during calibration.", Q_ERROR_PARAMETER));
}

using StoredRecord = test::ApiTest;

// A stored record may name any system for its world points; only the relative one moves them.
TEST_F(StoredRecord, DrawsItsWorldPointsAsAbsoluteUnlessTheyAreRelative) {
  const test::SceneContext context = test::Calibrated(Q_PINHOLE_CAMERA, test::TiltedScene());
  // Drawn before the record is altered, as the standard for the comparisons below.
  const test::Picture absolute = test::Draw(context, test::Blank(), Q_DRAW_CONVERTED_POINTS);
  CalibrationPointRecord& record = *GetCalibrationContextById(context)->LastRecord();
  // Far enough from the absolute system that using this pose would change the picture.
  record.coordinateSystems.SetPose(CoordinateSystemValue::Tool, {RotationAboutZ(0.3), {40, -20, 0}});
  record.coordinateSystems.SetPose(CoordinateSystemValue::Relative, {RotationAboutZ(-0.2), {10, 5, 0}});
  record.worldPointSystem = CoordinateSystemValue::Tool;
  EXPECT_TRUE(test::Draw(context, test::Blank(), Q_DRAW_CONVERTED_POINTS) == absolute);
  record.worldPointSystem = CoordinateSystemValue::Relative;
  EXPECT_FALSE(test::Draw(context, test::Blank(), Q_DRAW_CONVERTED_POINTS) == absolute);
  EXPECT_TRUE(test::NoError());
}

}  // namespace
}  // namespace qvl::cal
