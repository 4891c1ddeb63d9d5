#include "api/context/resolve.h"
#include "models/calibration_test_support.h"
#include "models/extrapolation_points.h"
#include "platform/core/buffer.h"
#include "platform/core/errors.h"

namespace qvl::cal {
namespace {

constexpr int64_t kWidth = 150;
constexpr int64_t kHeight = 90;

// The maps of a destination that shows the world from `corner` on, at `pixelSize` units per pixel.
class Maps {
 public:
  Maps(QVL_ID contextId, int64_t depth, Point2d corner, double pixelSize)
      : x_(test::NewImage(kWidth, kHeight, depth + Q_SIGNED)),
        y_(test::NewImage(kWidth, kHeight, depth + Q_SIGNED)) {
    corrected_.constantPixelSize = true;
    corrected_.offsetX = corner.x;
    corrected_.offsetY = corner.y;
    corrected_.scaleX = corrected_.scaleY = pixelSize;
    UpdateDescriptorTransform(corrected_);
    CCalibrationContext& context = *GetCalibrationContextById(contextId);
    core::ImageBufferInfo mapX = *core::FindBuffer(x_), mapY = *core::FindBuffer(y_);
    const WarpMapJob job{&context, &mapX, &mapY, depth, 1280, 1024, kWidth, kHeight, depth == 32 ? 10 : 5};
    core::RunPublicCall(
        [&] { filled = context.model->PrepareTransformImage(job, context.descriptor, corrected_); });
  }

  test::Vec2 World(int64_t x, int64_t y) const {
    const Point2d world = ApplyPlanarTransform(corrected_.planarTransform, {1.0 * x, 1.0 * y});
    return {world.x, world.y};
  }

  template <typename Element>
  test::Vec2 At(int64_t x, int64_t y, double scale) const {
    return {core::FindBuffer(x_)->Row<Element>(y)[x] / scale,
            core::FindBuffer(y_)->Row<Element>(y)[x] / scale};
  }

  bool filled = false;

 private:
  test::OwnedId x_, y_;
  ImageCalibrationDescriptor corrected_;
};

class WarpMaps : public testing::TestWithParam<int64_t> {};

TEST_P(WarpMaps, HoldTheConvertedPointsOrTheMarkerWhereThoseDoNotFit) {
  // A linear model extrapolates alike in both ways only where the view is affine.
  const test::Scene scene(
      {.tiltDegrees = GetParam() == Q_LINEAR_INTERPOLATION ? 0.0 : 25.0, .rollDegrees = 10});
  const test::SceneContext context(GetParam(), scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  QcalRelativeOrigin(context, 20, -10, 0, 5, Q_DEFAULT);
  const Maps wide(context, 32, {-60, -30}, 2.5), narrow(context, 16, {-60, -30}, 2.5);
  ASSERT_TRUE(wide.filled && narrow.filled);

  int64_t markers = 0;
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = y % 3; x < kWidth; x += 3) {
      const test::Vec2 pixel = test::ToPixel(context, wide.World(x, y));
      ASSERT_THAT(wide.At<int32_t>(x, y, 1024), test::IsNear(pixel, 2.0 / 1024));
      if (std::max(pixel.x, pixel.y) < 1023.9) {
        ASSERT_THAT(narrow.At<int16_t>(x, y, 32), test::IsNear(pixel, 1.5 / 32));
      } else if (std::max(pixel.x, pixel.y) > 1024) {
        ASSERT_THAT(narrow.At<int16_t>(x, y, 1), test::IsNear(test::Vec2{32767, 32767}, 0));
        ++markers;
      }
    }
  }
  EXPECT_GT(markers, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, WarpMaps,
                         testing::Values(Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA));

TEST(Extrapolation, SurroundsThePointsWithALatticeUnlessThatIsTooLarge) {
  const std::vector<Point2d> points = {{40, 40}, {60, 40}, {40, 60}, {60, 60}};
  const auto extra = BuildExtrapolationPoints(points, 101, 101);
  ASSERT_TRUE(extra);
  EXPECT_THAT(*extra,
              testing::IsSupersetOf({Point2d{0, 0}, Point2d{100, 0}, Point2d{0, 100}, Point2d{100, 100}}));
  for (const Point2d point : *extra)
    EXPECT_GT(std::max(std::abs(point.x - 50), std::abs(point.y - 50)), 15);

  EXPECT_FALSE(BuildExtrapolationPoints(points, 100000, 100000));
  EXPECT_FALSE(BuildExtrapolationPoints(std::vector<Point2d>{{0, 0}, {1e300, 0}, {0, 1e300}}, 100, 100));
  EXPECT_FALSE(BuildExtrapolationPoints(std::vector<Point2d>{{0, 0}, {NAN, 9}, {9, 0}}, 100, 100));
}

TEST(Extrapolation, TooMuchOfItIsReported) {
  const test::Scene scene;
  const test::SceneContext context(Q_LINEAR_INTERPOLATION, scene);
  context.Calibrate(scene.GridPoints());
  EXPECT_FALSE(Maps(context, 32, {0, 0}, 1e-20).filled);
  EXPECT_TRUE(test::Refused("QcalTransformImage() requires too much extrapolation."));
}

}  // namespace
}  // namespace qvl::cal
