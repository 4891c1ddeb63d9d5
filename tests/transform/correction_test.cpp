/*
 * Tests the correction that redraws a camera image so that its pixels form an even grid in the
 * world. The photographs are synthetic and their samples hold world positions, so a corrected
 * image can be checked against its own calibration without a reference picture. EveryModel runs
 * its tests for five calibration modes, with a scene, context, source and region built anew for
 * each test. The Correction tests, which take a fixture with two roads, cover lens-only
 * correction, uncalibrated contexts, the horizon and refused arguments. The usual order is to
 * calibrate a context, photograph the scene through it, correct, and then compare.
 */
#include <cmath>

#include "transform/world_image.h"

namespace qvl::test {
namespace {

class EveryModel : public ApiTest, public testing::WithParamInterface<int64_t> {
 protected:
  // Triangles of 8 pixels follow the curved truth to a twentieth of a pixel. Column 0 takes the map of the
  // first triangle that reaches beyond it, extrapolated by under a pixel, which an image one column wide
  // shows alone.
  testing::AssertionResult IsRight(QVL_ID image) const {
    // Just the piecewise linear model gets a wider tolerance. The other four must meet the default
    // of ShowsTheWorld.
    if (GetParam() != Q_LINEAR_INTERPOLATION)
      return ShowsTheWorld(image);
    QbufShape shape;
    QbufDescribe(image, &shape);
    return ShowsTheWorld(image, shape.width == 1 ? 0.5 : 0.3);
  }

  // The order of these members matters, as each is built from those above it: the context from the
  // scene, the photograph from both, the region from the photograph. They are destroyed in
  // reverse, so the region goes before the image that it is a part of.
  const Scene scene = SceneFor(GetParam());
  const SceneContext context = Calibrated(GetParam(), scene);
  const OwnedId source = Photograph(scene, context);
  const OwnedId region{QbufRegion(source, 37, 21, 90, 70)};
};
// The empty first argument leaves out the prefix of the suite's name. GetParam() is the mode, for
// the fixture's members as well as for the tests.
INSTANTIATE_TEST_SUITE_P(, EveryModel,
                         testing::Values(Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION,
                                         Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA, Q_3D_ROBOTICS),
                         testing::PrintToStringParamName());

TEST_P(EveryModel, FitsTheWholeSourceWithNoRoomToSpare) {
  // One wide and one tall destination, so that the limit on the size can come from either
  // direction.
  for (const auto& [width, height] : {std::pair{90, 40}, std::pair{40, 90}}) {
    const OwnedId corrected = NewWorldImage(width, height);
    Correct(source, corrected);
    EXPECT_TRUE(IsRight(corrected));
    EXPECT_EQ(Inquire(corrected, Q_OWNING_CALIBRATION), context);

    // Both measured from the outer corner of the first pixel, as a share of the destination.
    Vec2 low{1, 1};
    double high = 0;
    // Whole coordinates are pixel centres, so the outer edges of the 160 x 128 source lie half a
    // pixel beyond its first and last centres.
    for (const Vec2 corner : {Vec2{-0.5, -0.5}, Vec2{159.5, -0.5}, Vec2{-0.5, 127.5}, Vec2{159.5, 127.5}}) {
      // From the source's pixel to the world by the camera's calibration, and back to a pixel by
      // the corrected image's.
      const Vec2 pixel = ToPixel(corrected, ToWorld(source, corner));
      low = {std::min(low.x, (pixel.x + 0.5) / width), std::min(low.y, (pixel.y + 0.5) / height)};
      // A single maximum serves both directions. Pixels are equally large both ways, so the world
      // can fill the destination exactly in one direction and may leave room in the other. With a
      // width of 90, a corner at pixel 89.5 gives 90 / 90 = 1.
      high = std::max({high, (pixel.x + 0.5) / width, (pixel.y + 0.5) / height});
    }
    // The low end must be flush in both directions, so spare room can lie only at the far end.
    EXPECT_THAT(low, IsNear(Vec2{}, 1e-9));
    EXPECT_NEAR(high, 1, 1e-9);
  }
}

TEST_P(EveryModel, FitsInsideTheSourceWhateverTheDestinationsShape) {
  for (const QVL_ID image : {QVL_ID{source}, QVL_ID{region}}) {
    // The first shape has the source's own ratio of 5 to 4. The others are far wider or far
    // narrower, down to a single column.
    for (const auto& [width, height] :
         {std::pair{80, 64}, std::pair{120, 20}, std::pair{6, 150}, std::pair{1, 9}}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << (image == region ? " of a region" : ""));
      const OwnedId corrected = NewWorldImage(width, height);
      Correct(image, corrected, Q_FIT_INSIDE);
      EXPECT_EQ(SurveyOf(corrected).covered, 1);
      EXPECT_TRUE(image == region ? ShowsTheWorld(corrected, 2) : IsRight(corrected));

      // And a fifth more of the world is too much.
      const double size = 1.2 * Inquire(corrected, Q_UNITS_PER_PIXEL_X);
      const Vec2 centre = ToWorld(corrected, {(width - 1) / 2.0, (height - 1) / 2.0});
      // The offset is the world position of pixel 0's centre, so it is set (width - 1) / 2 pixels
      // from the middle. With a width of 80 that is 39.5 enlarged pixels, and the view grows
      // evenly on all sides instead of sliding off one of them.
      QcalUniform(corrected, centre.x - size * (width - 1) / 2, centre.y - size * (height - 1) / 2, size,
                  size, 0, Q_DEFAULT);
      // With this flag the enlarged geometry is kept. Another fit would shrink it back to full
      // coverage.
      Correct(image, corrected, Q_USE_DESTINATION_CALIBRATION);
      EXPECT_LT(SurveyOf(corrected).covered, 1);
    }
  }
}

TEST_P(EveryModel, TakesTheUsersGeometryForImagesAndRegions) {
  QcalControlInt64(context, Q_CORRECTION_MODE, Q_USER_DEFINED);
  const OwnedId corrected = NewWorldImage(50, 40);
  // As large as the fixture's region but cut elsewhere, so that a mapping worked out for one of
  // them gives wrong values for the other.
  const OwnedId otherRegion(QbufRegion(source, 30, 30, 90, 70));
  // The second offset shows that a change of the context's controls reaches corrections made after
  // earlier ones.
  for (const double offsetX : {60, 70}) {
    QcalControlDouble(context, Q_USER_OFFSET_X, offsetX);
    QcalControlDouble(context, Q_USER_OFFSET_Y, 90);
    QcalControlDouble(context, Q_USER_SCALE_X, 1.5);
    QcalControlDouble(context, Q_USER_SCALE_Y, -0.75);
    for (const QVL_ID image : {QVL_ID{otherRegion}, QVL_ID{region}, QVL_ID{source}}) {
      Correct(image, corrected);
      EXPECT_TRUE(IsRight(corrected));
      // The offset is where pixel (0, 0) lies. Pixel (10, 4) is then at 10 * 1.5 = 15 beyond it in
      // x, and at 90 - 4 * 0.75 = 87 in y, whichever image was corrected.
      EXPECT_THAT(ToWorld(corrected, {10, 4}), IsNear(Vec2{offsetX + 15, 87}, 1e-9));
    }
  }
}

TEST_P(EveryModel, FillsTheTilesOfACalibratedDestination) {
  const OwnedId mosaic = NewWorldImage(80, 40);
  for (const double angle : {30, 200}) {
    // Pixels that are not square, and a turned grid, are geometries that a user may set but that
    // fitting does not choose here.
    QcalUniform(mosaic, 100, 80, 1, 1.25, angle, Q_DEFAULT);
    // Each half is corrected through a region of its own, which has to take its place in the
    // mosaic into account. Otherwise both tiles would show the same part of the world.
    for (const int x : {0, 40})
      Correct(source, OwnedId(QbufRegion(mosaic, x, 0, 40, 40)), Q_USE_DESTINATION_CALIBRATION);
    EXPECT_TRUE(IsRight(mosaic));
    EXPECT_EQ(SurveyOf(mosaic).covered, 1);
    // The angle must come back as it was set, 200 and not -160.
    EXPECT_EQ(Inquire(mosaic, Q_PLANAR_ANGLE), angle);
  }
}

TEST_P(EveryModel, CorrectsInPlaceAndACorrectedImageAgain) {
  // Source and destination are one buffer, so no pixel may be overwritten while it is still
  // needed.
  Correct(source, source, Q_FIT_INSIDE);
  EXPECT_TRUE(IsRight(source));

  const OwnedId again = NewWorldImage(50, 50);
  // This context has no calibration. The result can be right only if the geometry comes from the
  // corrected source itself.
  const OwnedId ignored = NewContext(Q_DEFAULT);
  QcalTransformImage(source, again, ignored, Q_INTERPOLATE_BILINEAR, Q_CORRECT_ALL,
                     Q_OUTPUT_IMAGE + Q_FIT_INSIDE);
  EXPECT_TRUE(IsRight(again));
}

TEST_P(EveryModel, ExtractsTheMapsThatItCorrectsWith) {
  std::vector<uint8_t> texture(160 * 128);
  // A fixed seed gives the same texture in each run. Neighbouring pixels mostly differ, so a map
  // that is off by one pixel shows up as many differences.
  RandomSource random(1);
  std::generate(texture.begin(), texture.end(), [&] { return random.Bits() >> 56; });
  const OwnedId image = NewBuffer(Q_IMAGE, 160, 8, texture);

  // The marker's type sets the depth of the lookup tables, and its value stands for pixels without
  // a source. A map entry is a source position in steps of 1 / unit pixel.
  const auto check = [&]<class Element>(Element marker, int64_t format, double unit) {
    // The format has to be set before extracting, since the table's depth must agree with it.
    QcalControlInt64(context, Q_WARP_MAP_FORMAT, format);
    const auto extract = [&](int64_t output) {
      const OwnedId lut(QbufCreate(Q_LUT, 70, 60, 1, 8 * sizeof(Element) + Q_SIGNED));
      QcalTransformImage(image, lut, context, Q_DEFAULT, Q_DEFAULT, output);
      return SamplesOf<Element>(lut);
    };
    const auto mapX = extract(Q_OUTPUT_X_MAP), mapY = extract(Q_OUTPUT_Y_MAP);
    const OwnedId corrected = NewImage(70, 60);
    QcalTransformImage(image, corrected, context, Q_INTERPOLATE_NEAREST, Q_DEFAULT, Q_DEFAULT);
    const std::vector<uint8_t> actual = SamplesOf<uint8_t>(corrected);

    int differences = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
      // Rounds to the nearest pixel as the correction does. With a unit of 1024, an entry of 1535
      // is 1.499 and gives pixel 1, while 1536 is 1.5 and gives pixel 2.
      const double x = std::floor(mapX[i] / unit + 0.5), y = std::floor(mapY[i] / unit + 0.5);
      const bool inside = mapX[i] != marker && x >= 0 && x < 160 && y >= 0 && y < 128;
      differences += actual[i] != (inside ? texture[y * 160 + x] : 0);
    }
    // A uniform calibration corrects without maps, and so without their truncation.
    EXPECT_LE(differences, GetParam() == Q_UNIFORM_TRANSFORMATION ? 2 * actual.size() / unit : 0) << format;
  };
  check(int32_t{INT32_MAX}, Q_MAPS_32_BIT, 1024);
  check(int16_t{INT16_MAX}, Q_MAPS_16_BIT, 32);
}

using Correction = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(Correction);

TEST_P(Correction, RemovesOnlyTheLensDistortionWhenAsked) {
  for (const int64_t mode : {Q_PINHOLE_CAMERA, Q_3D_ROBOTICS}) {
    const Scene scene = SceneFor(mode);
    const SceneContext context = Calibrated(mode, scene);
    const OwnedId source = Photograph(scene, context);
    const OwnedId corrected = NewWorldImage(80, 64);
    Correct(source, corrected, Q_FIT_INSIDE);
    // The previous correction left the destination calibrated. Without its lens the picture still
    // has perspective and fits no uniform grid, so the calibration has to go.
    QcalTransformImage(source, corrected, Q_NULL, Q_DEFAULT, Q_CORRECT_LENS_DISTORTION_ONLY,
                       Q_DEFAULT + Q_FIT_INSIDE);
    EXPECT_FALSE(HasCalibration(corrected));

    // As from a camera without a lens, in the same place: the rays step evenly from pixel to pixel.
    const std::vector<float> samples = SamplesOf<float>(corrected);
    const auto rayAt = [&](int x, int y) {
      // The samples are the x and y of a point on the ground, where z is 0. Divided by its depth
      // in the camera's system, the point becomes the direction of the ray that the pixel sees.
      const Vec3 point = scene.worldToCamera()({samples[3 * (80 * y + x)], samples[3 * (80 * y + x) + 1], 0});
      return Vec2{point.x / point.z, point.y / point.z};
    };
    const Vec2 first = rayAt(1, 1);
    const double step = (rayAt(78, 1).x - first.x) / 77;
    // 160 / focal is the width that the source would see without its lens. The corrected view must
    // be wider than that.
    EXPECT_GT(step * 80, 160 / scene.setup().focal);
    // The step measured along x is used for y too, so this also shows that the pixels are square.
    for (const auto& [x, y] : {std::pair{40, 1}, std::pair{20, 30}, std::pair{78, 62}})
      EXPECT_THAT(rayAt(x, y), IsNear(Vec2{first.x + (x - 1) * step, first.y + (y - 1) * step}, 5e-5));

    // Removing the lens from an image must leave the context's own calibration whole, lens
    // included.
    EXPECT_THAT(ToWorld(context, {5, 5}), IsNear(scene.Unproject({5, 5}), 1e-5));
    Correct(source, corrected, Q_FIT_INSIDE);
    EXPECT_TRUE(ShowsTheWorld(corrected));
  }
}

TEST_P(Correction, AnUncalibratedContextCopiesAndMapsEachPixelToItself) {
  const OwnedId context = NewContext(Q_DEFAULT);
  const OwnedId source = NewBuffer<uint8_t>(Q_IMAGE, 2, 8, {1, 2, 3, 4});
  const OwnedId copy = NewImage(2, 2);
  // Calibrated beforehand, so that the check below shows the calibration being removed.
  QcalUniform(copy, 0, 0, 1, 1, 0, Q_DEFAULT);
  QcalTransformImage(source, copy, context, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  EXPECT_THAT(SamplesOf<uint8_t>(copy), testing::ElementsAre(1, 2, 3, 4));
  EXPECT_FALSE(HasCalibration(copy));

  const OwnedId lut(QbufCreate(Q_LUT, 2, 2, 1, 32 + Q_SIGNED));
  QcalTransformImage(source, lut, context, Q_DEFAULT, Q_DEFAULT, Q_OUTPUT_Y_MAP);
  // In steps of 1 / 1024 pixel: 0 for the first row and 1024 for the second.
  EXPECT_THAT(SamplesOf<int32_t>(lut), testing::ElementsAre(0, 0, 1024, 1024));
}

TEST_P(Correction, StopsAtTheHorizon) {
  const Scene scene = HorizonScene();
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
  const OwnedId source = Photograph(scene, context);
  const OwnedId corrected = NewWorldImage(60, 60);
  Correct(source, corrected);
  EXPECT_GT(SurveyOf(corrected).covered, 0.3);

  // The ground behind the camera must not show the sky.
  const Vec3 camera = scene.cameraToWorld().translation;
  // 60 pixels of 100 units put the camera near the middle, with ground on all sides of it. A point
  // behind the camera has a negative depth, and dividing by it would land the point on a pixel
  // above the horizon.
  QcalUniform(corrected, camera.x - 3000, camera.y - 3000, 100, 100, 0, Q_DEFAULT);
  Correct(source, corrected, Q_USE_DESTINATION_CALIBRATION);
  for (const float sample : SamplesOf<float>(corrected))
    ASSERT_FALSE(std::isnan(sample));
  // An empty picture would pass the loop above, so some ground must be seen.
  EXPECT_GT(SurveyOf(corrected).covered, 0.05);
}

TEST_P(Correction, LeavesTheDestinationAloneWithoutAFiniteGeometry) {
  const Scene scene = HorizonScene();
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE, scene);
  const OwnedId source = Photograph(scene, context);
  // Ten rows on whichever side of the horizon has no ground: from the top if the first pixel sees
  // none, else the last ten, 118 to 127.
  const OwnedId sky(QbufRegion(source, 0, std::isnan(scene.Unproject({0, 0}).x) ? 0 : 118, 160, 10));
  const OwnedId destination = NewBuffer(Q_IMAGE, 4, 8, std::vector<uint8_t>(16, 9));
  QcalUniform(destination, 5, 6, 1, 1, 0, Q_DEFAULT);

  QcalControlInt64(context, Q_CORRECTION_MODE, Q_USER_DEFINED);
  for (const int64_t mode : {Q_FIT_WHOLE, Q_FIT_INSIDE, 0, Q_USE_DESTINATION_CALIBRATION}) {
    Correct(sky, destination, mode);
    EXPECT_TRUE(Refused("could not be determined", Q_ERROR_CALIBRATION)) << mode;
  }
  EXPECT_THAT(SamplesOf<uint8_t>(destination), testing::Each(9));
  EXPECT_THAT(ToWorld(destination, {}), IsNear(Vec2{5, 6}, 0));
}

TEST_P(Correction, RefusesWhatDoesNotGoTogether) {
  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext camera = Calibrated(Q_PINHOLE_CAMERA, scene);
  const OwnedId blank = NewContext(Q_DEFAULT);
  const OwnedId plain = NewImage(8, 8), corrected = NewImage(8, 8);
  const OwnedId lut(QbufCreate(Q_LUT, 4, 4, 1, 32 + Q_SIGNED)),
      shortLut(QbufCreate(Q_LUT, 4, 4, 1, 16 + Q_SIGNED));
  // Makes `corrected` an already corrected image, which some of the cases need.
  QcalTransformImage(plain, corrected, camera, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  constexpr int64_t D = Q_DEFAULT, kOwn = Q_USE_DESTINATION_CALIBRATION,
                    kLens = Q_CORRECT_LENS_DISTORTION_ONLY;
  const struct {
    QVL_ID source, destination, context;
    int64_t interpolation, operation, control;
    // False for a case that is tried only while parameters are being checked.
    bool onBothRoads;
    const char* message;
    int64_t code = Q_ERROR_INVALID_PARAMETER;
  } cases[] = {
      {plain, plain, Q_DEFAULT_UNIFORM_CALIBRATION, D, D, D, false, "cannot be used with this function."},
      {plain, plain, D, D, D, D, true, "No calibration associated", Q_ERROR_PARAMETER},
      {camera, plain, camera, D, D, D, true, ""},
      {plain, plain, camera, D, D, D + Q_FIT_INSIDE + Q_FIT_WHOLE, true, "(use at most one)."},
      {plain, corrected, blank, D, D, D + kOwn, true, "context is not calibrated.", Q_ERROR_PARAMETER},
      {plain, plain, camera, 8 + 16, D, D, false, "Invalid interpolation type specified."},
      {plain, plain, camera, 8 + Q_BORDER_KEEP + Q_BORDER_ANY, D, D, false, "Invalid interpolation type"},
      {plain, plain, camera, D, D, Q_OUTPUT_X_MAP, false, "Invalid control flag."},
      {plain, plain, camera, D, D, D + kOwn, true, "destination image must be calibrated"},
      {plain, shortLut, camera, D, D, Q_OUTPUT_X_MAP, true, "Invalid depth for lut destination."},
      {plain, lut, camera, 8, D, Q_OUTPUT_X_MAP, false, "Invalid interpolation type specified."},
      {plain, lut, camera, D, D, D, false, "Invalid control flag."},
      {plain, lut, camera, D, D, Q_OUTPUT_X_MAP + kOwn, false, "cannot be used when extracting luts."},
      {plain, plain, camera, D, 3, D, false, "Invalid operation type."},
      {plain, plain, blank, D, kLens, D, false, "without a successfully calibrated 3D calibration context."},
      {corrected, plain, camera, D, kLens, D, false, "if source image is already corrected."},
      {plain, corrected, camera, D, kLens, D + kOwn, false, "with Q_USER_DEFINED or"},
  };
  // All cases share the same images, so a refused call must change nothing. The case that asks for
  // a calibrated destination, for example, relies on `plain` still having no calibration.
  for (const auto& c : cases) {
    if (IsChecking() || c.onBothRoads) {
      QcalTransformImage(c.source, c.destination, c.context, c.interpolation, c.operation, c.control);
      EXPECT_TRUE(Refused(c.message, c.code)) << "case " << &c - cases;
    }
  }
}

}  // namespace
}  // namespace qvl::test
