#include <array>
#include <functional>

#include "api/context/resolve.h"
#include "platform/core/buffer_copy.h"
#include "transform/world_image.h"

namespace qvl::test {
namespace {

class MapCache : public ApiTest {
 protected:
  // Spoils the cached maps, so that a correction that uses them again shows nothing.
  bool RefillsAfter(const std::function<void()>& change, int64_t mode = 0) {
    Correct(source, corrected, mode);
    core::FillBuffer(*cache.mapX, -20000);
    change();
    Correct(source, corrected, mode);
    const bool refilled = SurveyOf(corrected).covered > 0;
    cache.Invalidate();
    return refilled;
  }

  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
  cal::WarpMapCache& cache = cal::GetCalibrationContextById(context)->warpMapCache;
  OwnedId source = Photograph(scene, context);
  OwnedId corrected = NewWorldImage(40, 30);
};

TEST_F(MapCache, KeepsTheMapsWhileTheyAreRight) {
  EXPECT_FALSE(RefillsAfter([] {}));
  EXPECT_FALSE(RefillsAfter([&] { source = Photograph(scene, context); }));
  EXPECT_FALSE(RefillsAfter([&] { corrected = NewWorldImage(40, 30); }));

  // A shift of the origin changes the corrected image's calibration, but none of its pixels.
  Correct(source, corrected);
  const Vec2 before = ToWorld(corrected, {});
  EXPECT_FALSE(RefillsAfter([&] { QcalRelativeOrigin(source, 10, 20, 0, 0, Q_DEFAULT); }));
  EXPECT_THAT(ToWorld(corrected, {}), IsNear(Vec2{before.x - 10, before.y - 20}, 1e-6));
}

TEST_F(MapCache, RefillsThemAfterAnyChangeThatMovesAPixel) {
  EXPECT_TRUE(RefillsAfter([&] { corrected = NewWorldImage(41, 30); }));
  EXPECT_TRUE(RefillsAfter([&] { QcalRelativeOrigin(source, 0, 0, 0, 1, Q_DEFAULT); }));
  EXPECT_TRUE(RefillsAfter([&] { QcalControlInt64(context, Q_CORRECTION_MODE, Q_FIT_INSIDE); }));
  EXPECT_TRUE(RefillsAfter([&] { QcalControlInt64(context, Q_WARP_MAP_FORMAT, Q_MAPS_16_BIT); }));
  EXPECT_TRUE(RefillsAfter([&] { context.Calibrate(scene.GridPoints()); }));
  // The corners cannot tell that the lens has changed, so no change of it is too small.
  EXPECT_TRUE(RefillsAfter([&] { QcalControlDouble(context, Q_CAMERA_DISTORTION, 0.1500001); }));
}

TEST_F(MapCache, SmallChangesDoNotAddUpUnnoticed) {
  QcalControlInt64(context, Q_CORRECTION_MODE, Q_USER_DEFINED);
  EXPECT_TRUE(RefillsAfter([&] {
    for (int step = 1; step <= 10; ++step) {
      QcalRelativeOrigin(source, step * 0.005, 0, 0, 0, Q_DEFAULT);
      Correct(source, corrected);
    }
  }));
}

TEST_F(MapCache, ChecksTheCornersAgainForEachNewStamp) {
  // A later frame has the same coordinate systems, but a stamp of its own.
  const Vec2 before = ToWorld(source, {});
  QcalRelativeOrigin(context, 10, 0, 0, 0, Q_DEFAULT);
  QcalRelativeOrigin(context, 0, 0, 0, 0, Q_DEFAULT);
  OwnedId later = Photograph(scene, context);
  ASSERT_THAT(ToWorld(later, {}), IsNear(before, 0));
  EXPECT_TRUE(RefillsAfter([&] {
    for (cal::ConvertedPoint& corner : cache.corners)
      corner.result.x += 1;
    source = std::move(later);
  }));
}

// The corners may move by 1/256 pixel, which is compared as its square, 2^-16: the next double above it
// refills, although its square root rounds to 1/256.
TEST_F(MapCache, KeepsTheMapsWhileNoCornerMovesBeyondItsTolerance) {
  const struct {
    Vec2 move;
    bool refills;
  } cases[] = {
      {{0x1p-8, 0}, false},
      {{0x1.ecce9be87c8b4p-9, 0x1.15be06decfd7cp-10}, true},  // squared, 2^-16 times 1 + 2^-52
  };
  for (const auto& c : cases) {
    const Vec2 before = ToWorld(source, {});
    QcalRelativeOrigin(context, 10, 0, 0, 0, Q_DEFAULT);
    QcalRelativeOrigin(context, 0, 0, 0, 0, Q_DEFAULT);
    OwnedId later = Photograph(scene, context);
    ASSERT_THAT(ToWorld(later, {}), IsNear(before, 0));
    const bool refilled = RefillsAfter([&] {
      cal::ConvertedPoint& first = cache.corners.front();
      ASSERT_TRUE(first.point.x == 0 && first.point.y == 0);
      first.point = {-c.move.x, -c.move.y};  // as if that corner had moved by c.move
      source = std::move(later);
    });
    EXPECT_EQ(refilled, c.refills) << c.move.x << ", " << c.move.y;
  }
}

TEST_F(MapCache, RefillsForAnyChangeOfTheDestinationsOwnCalibration) {
  Correct(source, corrected);
  const Vec2 origin = ToWorld(corrected, {}), next = ToWorld(corrected, {1, 1});
  const auto calibrate = [&](double scale) {
    QcalUniform(corrected, origin.x, origin.y, (next.x - origin.x) * scale, (next.y - origin.y) * scale, 0,
                Q_DEFAULT);
  };
  calibrate(1);
  EXPECT_FALSE(RefillsAfter([] {}, Q_USE_DESTINATION_CALIBRATION));
  // Its corners move by far less than the source pixel's 1/256 that a new stamp may leave them.
  EXPECT_TRUE(RefillsAfter([&] { calibrate(1 + 1e-12); }, Q_USE_DESTINATION_CALIBRATION));
}

TEST_F(MapCache, HoldsTwoBuffersOrNone) {
  const int64_t objects = core::LiveObjectCount();
  Correct(source, corrected);
  EXPECT_EQ(core::LiveObjectCount(), objects + 2);
  QcalControlInt64(context, Q_KEEP_WARP_MAPS, Q_DISABLE);
  EXPECT_EQ(core::LiveObjectCount(), objects);
  Correct(source, corrected, Q_FIT_INSIDE);
  EXPECT_TRUE(ShowsTheWorld(corrected));
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

// Maps of four bytes a pixel for 2^36 pixels exceed what one buffer may hold. The destination is never
// touched, so a few bytes stand for its pixels.
TEST_F(MapCache, ReportsMapsThatDoNotFitInMemory) {
  constexpr int64_t kSide = int64_t{1} << 18;
  std::array<uint8_t, 64> pixels{};
  const OwnedId huge(QbufWrap(pixels.data(), kSide, kSide, kSide, 8 + Q_UNSIGNED));
  ASSERT_TRUE(NoError());
  const int64_t objects = core::LiveObjectCount();
  Correct(source, huge);
  EXPECT_TRUE(Refused("Not enough host memory to do operation.", Q_ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(core::LiveObjectCount(), objects);
  EXPECT_FALSE(HasCalibration(huge));

  Correct(source, corrected);
  EXPECT_TRUE(ShowsTheWorld(corrected));
}

}  // namespace
}  // namespace qvl::test
