// Images that were associated before their context got the calibration that it has now.

#include "persist/context/calibrated_contexts.h"
#include "support/picture.h"
#include "transform/world_image.h"

namespace qvl::test {
namespace {

// Ties two images to one context at different times: outdated while the context is still
// uncalibrated, current after it has received its calibration. The member initialisers run before
// the constructor body, and that order is what makes the first image outdated.
class OutdatedImage : public ApiTest, public testing::WithParamInterface<int64_t> {
 protected:
  OutdatedImage() {
    const SceneContext calibrated = Calibrated(GetParam(), scene);
    QcalRelativeOrigin(calibrated, 40, 30, 0, 20, Q_DEFAULT);
    // Loads into the existing context, so the image associated earlier still belongs to it; a new
    // context would leave that image unrelated.
    LoadFromMemory(context, SaveToMemory(calibrated));
    QcalAssociate(context, current, Q_DEFAULT);
  }

  const Scene scene = SceneFor(GetParam());
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);
  const OwnedId outdated = Associated(), current = NewImage(160, 128);

 private:
  OwnedId Associated() const {
    OwnedId image = NewImage(160, 128);
    QcalAssociate(context, image, Q_DEFAULT);
    return image;
  }
};
INSTANTIATE_TEST_SUITE_P(, OutdatedImage, testing::Values(Q_UNIFORM_TRANSFORMATION, Q_PINHOLE_CAMERA),
                         testing::PrintToStringParamName());

TEST_P(OutdatedImage, ARegionHandsItsCalibrationOnThroughAWarp) {
  const OwnedId region(QbufRegion(outdated, 30, 20, 50, 50)), mesh = NewContext(Q_LINEAR_INTERPOLATION);
  QcalWarp(region, mesh, Q_NULL, Q_NULL, 0, 0, 41, 41, 5, 5, Q_IDENTITY, Q_DEFAULT);
  // The region starts at (30, 20), so its pixel (10, 20) is pixel (40, 40) of the parent.
  EXPECT_THAT(ToWorld(mesh, {10, 20}), IsNear(ToWorld(outdated, {40, 40}), 1e-6));
}

TEST_P(OutdatedImage, ItsCorrectionKnowsWhereItLiesInTheAbsoluteSystem) {
  const OwnedId corrected = NewImage();
  Correct(outdated, corrected);
  // The relative origin was moved, so world coordinates serve only to find the pixel; truth comes
  // from the scene.
  const Vec2 pixel = ToPixel(corrected, ToWorld(outdated, {40, 50})), truth = scene.Unproject({40, 50});
  EXPECT_THAT(Convert3d(corrected, kPixel, kAbsolute, {pixel.x, pixel.y}),
              IsNear(Vec3{truth.x, truth.y, 0}, 1e-5));
}

TEST_P(OutdatedImage, GetsTheDrawingsOfACurrentOne) {
  for (const int64_t operation : {Q_DRAW_CONVERTED_POINTS, Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM + Q_ONLY_AXES}) {
    for (const QVL_ID image : {QVL_ID{outdated}, QVL_ID{current}})
      QcalDraw(Q_DEFAULT, context, image, operation, Q_DEFAULT, Q_DEFAULT);
    const Picture drawn(outdated), expected(current);
    ASSERT_FALSE(expected.marks().empty());
    // Measured in both directions, because one alone would miss either absent or surplus marks.
    EXPECT_LT(std::max(drawn.FurthestFrom(expected.marks()), expected.FurthestFrom(drawn.marks())), 1.5)
        << operation;
  }
}

}  // namespace
}  // namespace qvl::test
