/*
 * Checks the lookup maps that take each pixel of a corrected image to a position in the source
 * image, and the extra points that extend a calibration beyond its own. Each map test calibrates a
 * context on a synthetic scene, moves the coordinate systems, then has the context's model fill an
 * x map and a y map through a WarpMapJob. The results are compared with a second route to the same
 * positions: point by point conversion, or a matrix multiplied out here. The last tests cover the
 * extrapolation lattice and its refusal when it grows too large.
 */
#include "api/context/resolve.h"
#include "models/calibration_test_support.h"
#include "models/extrapolation_points.h"
#include "persist/stream/stream_sequences.h"
#include "platform/core/buffer.h"
#include "platform/core/errors.h"
#include "platform/core/sample_type.h"
#include "platform/image/warp.h"
#include "tests/persist/stream/stream_bytes.h"

namespace qvl::cal {
namespace {

constexpr int64_t kWidth = 150;
constexpr int64_t kHeight = 90;

// The maps of a destination that shows the world from `corner` on, at `pixelSize` units per pixel.
class Maps {
 public:
  // The job's last argument is the number of fractional bits: 10 makes one source pixel 1024
  // steps, 5 makes it 32. Readers of the maps must divide by the same factor.
  Maps(QVL_ID contextId, int64_t depth, Point2d corner, double pixelSize)
      : x_(test::NewImage(kWidth, kHeight, depth + Q_SIGNED)),
        y_(test::NewImage(kWidth, kHeight, depth + Q_SIGNED)) {
    corrected_.constantPixelSize = true;
    corrected_.offsetX = corner.x;
    corrected_.offsetY = corner.y;
    corrected_.scaleX = corrected_.scaleY = pixelSize;
    // Comes after the fields are set, because World() and the model work from this descriptor's
    // transform.
    UpdateDescriptorTransform(corrected_);
    CCalibrationContext& context = *GetCalibrationContextById(contextId);
    // The job keeps pointers to these two locals, so they have to live until the call below has
    // returned.
    core::ImageBufferInfo mapX = *core::FindBuffer(x_), mapY = *core::FindBuffer(y_);
    const WarpMapJob job{&context, &mapX, &mapY, depth, 1280, 1024, kWidth, kHeight, depth == 32 ? 10 : 5};
    core::RunPublicCall(
        [&] { filled = context.model->PrepareTransformImage(job, context.descriptor, corrected_); });
  }

  // With corner (-60, -30) and pixelSize 2.5, pixel (10, 4) lies at world (-35, -20).
  test::Vec2 World(int64_t x, int64_t y) const {
    const Point2d world = ApplyPlanarTransform(corrected_.planarTransform, {1.0 * x, 1.0 * y});
    return {world.x, world.y};
  }

  // Element must match the depth given to the constructor: int32_t for 32, int16_t for 16. A scale
  // of 1 yields the stored integers themselves.
  template <typename Element>
  test::Vec2 At(int64_t x, int64_t y, double scale) const {
    return {core::FindBuffer(x_)->Row<Element>(y)[x] / scale,
            core::FindBuffer(y_)->Row<Element>(y)[x] / scale};
  }

  // Stays false if the call ends before the model returns, so check it before reading the maps.
  bool filled = false;

 private:
  test::OwnedId x_, y_;
  ImageCalibrationDescriptor corrected_;
};

// The parameter is the calibration mode.
class WarpMaps : public testing::TestWithParam<int64_t> {};

TEST_P(WarpMaps, HoldTheConvertedPointsOrTheMarkerWhereThoseDoNotFit) {
  // A linear model extrapolates alike in both ways only where the view is affine.
  const test::Scene scene(
      {.tiltDegrees = GetParam() == Q_LINEAR_INTERPOLATION ? 0.0 : 25.0, .rollDegrees = 10});
  const test::SceneContext context(GetParam(), scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  // Moves and turns the relative system after calibrating. The maps and ToPixel() both read this
  // context, so both have to follow the move.
  QcalRelativeOrigin(context, 20, -10, 0, 5, Q_DEFAULT);
  const Maps wide(context, 32, {-60, -30}, 2.5), narrow(context, 16, {-60, -30}, 2.5);
  ASSERT_TRUE(wide.filled && narrow.filled);

  int64_t markers = 0;
  for (int64_t y = 0; y < kHeight; ++y) {
    // The start shifts by one from row to row, so a third of the pixels is tested yet every column
    // is visited within three rows.
    for (int64_t x = y % 3; x < kWidth; x += 3) {
      const test::Vec2 pixel = test::ToPixel(context, wide.World(x, y));
      ASSERT_THAT(wide.At<int32_t>(x, y, 1024), test::IsNear(pixel, 2.0 / 1024));
      // A signed 16-bit element with 5 fractional bits ends at 32767 / 32, just under 1024. At
      // 1023.9 the value is about 32765 and fits; at 1024 it would be 32768 and does not. The gap
      // between the two limits is left untested, since rounding may decide it either way.
      if (std::max(pixel.x, pixel.y) < 1023.9) {
        ASSERT_THAT(narrow.At<int16_t>(x, y, 32), test::IsNear(pixel, 1.5 / 32));
      } else if (std::max(pixel.x, pixel.y) > 1024) {
        // Both maps hold the marker even if one coordinate alone is too large: for pixel (1100,
        // 300) the y map also reads 32767, though 300 would fit.
        ASSERT_THAT(narrow.At<int16_t>(x, y, 1), test::IsNear(test::Vec2{32767, 32767}, 0));
        ++markers;
      }
    }
  }
  // Without this, a view that never passes 1024 would leave the marker branch unvisited and still
  // succeed.
  EXPECT_GT(markers, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, WarpMaps,
                         testing::Values(Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA));

// The product, one step at a time: the corrected image's pixels to the world, the moves of the tool and of
// the relative system, the homography, and the source image's offsets.
image::WarpMatrix PlainPerspectiveWarp(const std::vector<double>& h, const ImageCalibrationDescriptor& source,
                                       const CalibrationPointRecord& record,
                                       const ImageCalibrationDescriptor& corrected) {
  // Row-major 3 x 3 product a * b, which applies b first and a second. Each call below puts the
  // new step on the left, so the steps act in the order in which they are written.
  const auto product = [](const std::array<double, 9>& a, const std::array<double, 9>& b) {
    std::array<double, 9> ab{};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        ab[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    return ab;
  };
  const PlanarTransform2x3& t = corrected.planarTransform;
  std::array<double, 9> m = {t.m00, t.m01, t.m02, t.m10, t.m11, t.m12, 0, 0, 1};

  const TranslationAndAngle relative =
      GetPoseTranslationAndAngle(source.Pose(CoordinateSystemValue::Relative));
  // The tool counts by how far it has moved since the calibration record, not by its absolute
  // position.
  const Point3d tool = GetPoseTranslation(source) - GetPoseTranslation(record.coordinateSystems);
  // The matrix below adds -dx and -dy after its rotation. With a relative origin at x = 20 and a
  // tool moved by 3.5, dx is -16.5, so 16.5 is added.
  const double dx = tool.x - relative.translation.x, dy = tool.y - relative.translation.y;
  const double angle = relative.angle * 0.017453292519943295, c = std::cos(angle), s = std::sin(angle);
  m = product({c, -s, -dx, s, c, -dy, 0, 0, 1}, m);
  m = product({h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]}, m);
  for (int column = 0; column < 3; ++column) {
    // Subtracting the offset times the bottom row shifts the result after the perspective
    // division: (X - 40 w) / w = X / w - 40.
    m[column] -= static_cast<double>(source.imageOffsetX) * m[6 + column];
    m[3 + column] -= static_cast<double>(source.imageOffsetY) * m[6 + column];
  }
  image::WarpMatrix plain{};
  // Narrowed to float once, after all products are formed in double; rounding between steps could
  // alter the last bits, and the maps are compared for equality.
  std::transform(m.begin(), m.end(), plain.begin(), core::Saturate<float>);
  return plain;
}

TEST(PerspectiveWarpMaps, AreThoseOfTheMatrixOfThePlainSteps) {
  const test::Scene scene({.tiltDegrees = 25, .rollDegrees = 10});
  const test::SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  QcalRelativeOrigin(context, 20, -10, 0, 5, Q_DEFAULT);
  QcalControlDouble(context, Q_TOOL_POSITION_X, 3.5);
  QcalControlDouble(context, Q_TOOL_POSITION_Y, -1.25);
  CCalibrationContext& internal = *GetCalibrationContextById(context);
  // A copy taken after the moves, so it carries them; the image offsets set next leave the
  // context's own descriptor alone.
  ImageCalibrationDescriptor source = internal.descriptor;
  SetDescriptorImageOffsets(source, 40, 25);
  ImageCalibrationDescriptor corrected;
  corrected.constantPixelSize = true;
  corrected.offsetX = -60;
  corrected.offsetY = -30;
  corrected.scaleX = corrected.scaleY = 2.5;
  corrected.angle = 7;
  UpdateDescriptorTransform(corrected);

  const test::Bytes saved =
      WriteStream({}, [&](CExchangeStream& stream) { internal.model->SaveParameters(stream); });
  CMemoryExchangeStream stream = ReadStream(saved);
  const std::optional<std::vector<double>> homography = ReadDoubleArray(stream, 48);
  // PlainPerspectiveWarp() indexes nine elements without checking, so the size has to be settled
  // first.
  ASSERT_TRUE(homography && homography->size() == 9);

  const test::OwnedId x = test::NewImage(kWidth, kHeight, 32 + Q_SIGNED),
                      y = test::NewImage(kWidth, kHeight, 32 + Q_SIGNED);
  const test::OwnedId plainX = test::NewImage(kWidth, kHeight, 32 + Q_SIGNED),
                      plainY = test::NewImage(kWidth, kHeight, 32 + Q_SIGNED);
  core::ImageBufferInfo mapX = *core::FindBuffer(x), mapY = *core::FindBuffer(y);
  const WarpMapJob job{&internal, &mapX, &mapY, 32, 1280, 1024, kWidth, kHeight, 10};
  bool filled = false;
  core::RunPublicCall([&] { filled = internal.model->PrepareTransformImage(job, source, corrected); });
  ASSERT_TRUE(filled);
  image::GenerateWarpMaps(PlainPerspectiveWarp(*homography, source, *internal.LastRecord(), corrected),
                          *core::FindBuffer(plainX), *core::FindBuffer(plainY), 10);

  // Counts pixels where either map differs in any bit, with no tolerance, and reports one total
  // instead of up to 13500 failures.
  int64_t differ = 0;
  for (int64_t row = 0; row < kHeight; ++row)
    for (int64_t column = 0; column < kWidth; ++column)
      differ += core::FindBuffer(x)->Row<int32_t>(row)[column] !=
                    core::FindBuffer(plainX)->Row<int32_t>(row)[column] ||
                core::FindBuffer(y)->Row<int32_t>(row)[column] !=
                    core::FindBuffer(plainY)->Row<int32_t>(row)[column];
  EXPECT_EQ(differ, 0);
}

TEST(Extrapolation, SurroundsThePointsWithALatticeUnlessThatIsTooLarge) {
  const std::vector<Point2d> points = {{40, 40}, {60, 40}, {40, 60}, {60, 60}};
  const auto extra = BuildExtrapolationPoints(points, 101, 101);
  ASSERT_TRUE(extra);
  EXPECT_THAT(*extra,
              testing::IsSupersetOf({Point2d{0, 0}, Point2d{100, 0}, Point2d{0, 100}, Point2d{100, 100}}));
  // The points fill the square from 40 to 60 round (50, 50). No added point may fall within 15 of
  // that centre on both axes, which keeps the lattice clear of them by more than 5.
  for (const Point2d point : *extra)
    EXPECT_GT(std::max(std::abs(point.x - 50), std::abs(point.y - 50)), 15);

  EXPECT_FALSE(BuildExtrapolationPoints(points, 100000, 100000));
  // Each coordinate here is finite, but a product of the two spans, 1e600, is beyond the range of
  // a double.
  EXPECT_FALSE(BuildExtrapolationPoints(std::vector<Point2d>{{0, 0}, {1e300, 0}, {0, 1e300}}, 100, 100));
}

// A destination far larger than the calibrated region would take a lattice of more than a million points.
// That is refused before any map is written, so maps of one pixel will do.
TEST(Extrapolation, TooMuchOfItIsReported) {
  const test::Scene scene;
  const test::SceneContext context(Q_LINEAR_INTERPOLATION, scene);
  context.Calibrate(scene.GridPoints());
  CCalibrationContext& calibration = *GetCalibrationContextById(context);
  ImageCalibrationDescriptor corrected;
  corrected.constantPixelSize = true;
  corrected.scaleX = corrected.scaleY = 1;
  UpdateDescriptorTransform(corrected);
  const test::OwnedId x(test::NewImage(1, 1, 32 + Q_SIGNED)), y(test::NewImage(1, 1, 32 + Q_SIGNED));
  core::ImageBufferInfo mapX = *core::FindBuffer(x), mapY = *core::FindBuffer(y);
  const WarpMapJob job{&calibration, &mapX, &mapY, 32, 1280, 1024, 100000, 100000, 10};
  // Starts as true, so the check below passes only if the model really returned false; a call cut
  // short before the assignment would leave it true.
  bool filled = true;
  core::RunPublicCall(
      [&] { filled = calibration.model->PrepareTransformImage(job, calibration.descriptor, corrected); });
  EXPECT_FALSE(filled);
  EXPECT_TRUE(test::Refused("QcalTransformImage() requires too much extrapolation."));
}

}  // namespace
}  // namespace qvl::cal
