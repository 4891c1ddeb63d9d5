// Nothing is left behind, however long the library is used and however it is left. The heap is watched by
// the leak sanitizer.
#include <cstdlib>

#include "platform/core/objects.h"
#include "reliability/production_line.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

using Lifetime = ApiTest;

// The picture is rendered once and copied to a new buffer for each call. The image is returned so
// that a caller can convert points through it after the calibration.
OwnedId CalibrateFromDots(const SceneContext& context) {
  static const SceneImage kDots = Render(SmallScene(), DotGrid(SmallScene().grid(), 14));
  OwnedId image(kDots.ToBuffer());
  QcalGrid(context, image, 0, 0, 0, 4, 5, 50, 50, Q_DEFAULT, Q_DOT_GRID);
  return image;
}

TEST_F(Lifetime, TenThousandCyclesLeaveNoObject) {
  // The slower a mode's fit, the rarer its turn.
  const auto modeOf = [](int cycle) {
    // Of the 10,000 cycles, 10 take the robot mode, 90 the pinhole mode, and the rest share the
    // first three entries of kAllModes.
    return cycle % 1000 == 0 ? Q_3D_ROBOTICS : cycle % 100 == 0 ? Q_PINHOLE_CAMERA : kAllModes[cycle % 3];
  };
  const OwnedId image = NewImage(), corrected = NewImage();
  // Counted after the two images exist, as they are still alive at the second count.
  const int64_t before = core::LiveObjectCount();
  for (int cycle = 0; cycle < 10'000; ++cycle) {
    const SceneContext context = CalibratedFromPoints(modeOf(cycle));
    ASSERT_EQ(context.Status(), Q_STATUS_CALIBRATED);
    QcalAssociate(context, image, Q_DEFAULT);
    if (cycle % 50 == 0)
      Correct(image, corrected);
    // Cycles 1, 1001 and 2001 fall on entries 1, 2 and 0 of kAllModes, so the grid fit also meets
    // different modes.
    if (cycle % 1000 == 1)
      CalibrateFromDots(context);
  }
  EXPECT_EQ(core::LiveObjectCount(), before);
}

TEST_F(Lifetime, ObjectsAndModulesServeAgainAfterAShutdown) {
  const SceneContext context(Q_PINHOLE_CAMERA, SmallScene());
  const OwnedId uniform = NewImage();
  QcalUniform(uniform, 1, 2, 3, 4, 0, Q_DEFAULT);
  for (int use = 0; use < 3; ++use) {
    const OwnedId image = CalibrateFromDots(context);
    // The context and both images are alive across this call, and must still answer after it.
    QvlShutdown();
    EXPECT_EQ(context.Status(), Q_STATUS_CALIBRATED);
    EXPECT_LT(Distance(ToWorld(image, SmallScene().Project({100, 50, 0})), {100, 50}), 0.5);
    // Pixel (1, 1) gives 1 + 3 * 1 = 4 and 2 + 4 * 1 = 6, with no rounding.
    EXPECT_EQ(Distance(ToWorld(uniform, {1, 1}), {4, 6}), 0);
    QvlShutdown();
  }
}

// std::exit destroys static objects but does not unwind the stack, so kFreedAtExit is destroyed
// while neverFreed and the released images are not.
[[noreturn]] void ExitWithLiveObjects() {
  static const SceneContext kFreedAtExit = CalibratedFromPoints(Q_PLANAR_PERSPECTIVE);
  const SceneContext neverFreed(Q_PINHOLE_CAMERA, SmallScene());
  const QVL_ID image = CalibrateFromDots(neverFreed).Release();
  Correct(QbufRegion(image, 10, 10, 100, 100), NewImage(1000, 1000).Release());
  std::exit(static_cast<int>(TakeError().code != 0));
}

TEST_F(Lifetime, AProcessMayExitWithLiveObjects) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern demands that the child process write nothing to its standard error.
  EXPECT_EXIT(ExitWithLiveObjects(), testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace qvl::test
