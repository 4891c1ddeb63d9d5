/*
 * Tests QcalWarp, which calibrates a destination image or context by following a warp back to a
 * calibrated source. A call lays a grid of samples over the destination, takes them through the
 * identity, a matrix or a pair of lookup tables to source pixels, and fits a calibration to the
 * world points found there. The tests count the recorded samples, compare converted points with
 * the source or the scene, and check that a failed call leaves the destination's old calibration
 * in place.
 */
#include <cmath>

#include "transform/world_image.h"

namespace qvl::test {
namespace {

constexpr int64_t D = Q_DEFAULT;

class WarpCalibration : public BothRoadsTest {
 protected:
  // Rows are three values wide, so six values make a 3x2 matrix and nine a 3x3 one.
  static OwnedId Coefficients(const std::vector<float>& values) {
    return NewBuffer(Q_ARRAY, 3, 32 + Q_FLOAT, values);
  }

  const Scene scene = SceneFor(Q_PLANAR_PERSPECTIVE);
  const SceneContext source = Calibrated(Q_PLANAR_PERSPECTIVE, scene);
};
QVL_TEST_ON_BOTH_ROADS(WarpCalibration);

TEST_P(WarpCalibration, TheIdentityTurnsACameraIntoAMesh) {
  const Scene distorted = SceneFor(Q_PINHOLE_CAMERA);
  const OwnedId mesh = NewContext(Q_LINEAR_INTERPOLATION);
  QcalWarp(Calibrated(Q_PINHOLE_CAMERA, distorted), mesh, Q_NULL, Q_NULL, 10, 20, 141, 85, D, D, Q_IDENTITY,
           D);
  // The default grid is 15 x 15. Its steps are 140 / 14 = 10 and 84 / 14 = 6, so the three samples
  // below fall on its nodes, where a linear mesh has no interpolation error.
  EXPECT_EQ(Inquire(mesh, Q_RECORD_POINT_COUNT), 225);
  for (const Vec2 sample : {Vec2{10, 20}, Vec2{40, 32}, Vec2{150, 104}})
    EXPECT_THAT(ToWorld(mesh, sample), IsNear(distorted.Unproject(sample), 1e-5));
}

TEST_P(WarpCalibration, FollowsAMatrixOnTheChosenSideOfItsHorizon) {
  // The denominator is positive left of column 64, and 0 on it.
  const OwnedId matrix = Coefficients({-1.25, 0, 88, -1, 0.125, 64, -1.0 / 64, 0, 1});
  // The second row simplifies because 64 - x is 64 times the denominator. Pixel (20, 30) has the
  // denominator 0.6875 and goes to about (91.64, 69.45).
  const auto warp = [](Vec2 p) {
    return Vec2{(88 - 1.25 * p.x) / (1 - p.x / 64), 64 + p.y / 8 / (1 - p.x / 64)};
  };
  // Seven columns over a width of 97 are 16 apart. Columns 0 to 48 have a positive denominator, 80
  // and 96 a negative one, and 64 is dropped in every case.
  const std::pair<int64_t, int> cases[] = {
      {Q_POSITIVE_DENOMINATOR, 4}, {Q_NEGATIVE_DENOMINATOR, 2}, {D, 6}, {0, 6}};
  for (const auto& [side, columns] : cases) {
    const OwnedId fitted = NewContext(Q_PLANAR_PERSPECTIVE);
    QcalWarp(source, fitted, matrix, Q_NULL, 0, 0, 97, 50, 5, 7, Q_WARP_POLYNOMIAL, side);
    // The points are recorded even where the fit then fails.
    EXPECT_EQ(Inquire(fitted, Q_RECORD_POINT_COUNT), 5 * columns) << side;
    if (columns == 6)  // One side is a mirror image of the other, which no calibration takes.
      EXPECT_TRUE(Refused("No calibration could be fitted", Q_ERROR_CALIBRATION));
    else
      EXPECT_THAT(ToWorld(fitted, {20, 30}), IsNear(scene.Unproject(warp({20, 30})), 1e-5)) << side;
  }
}

TEST_P(WarpCalibration, GivesAnImageAUniformCalibrationOfItsOwn) {
  const OwnedId original = NewImage(), halved = NewImage();
  QcalUniform(original, 5, 6, 0.5, 0.5, 20, D);
  // The matrix takes (7, 9) to (2 * 7 + 3, 2 * 9 + 4) = (17, 22). A 3x2 matrix has no denominator
  // that could change sign, so the control flag drops nothing.
  QcalWarp(original, halved, Coefficients({2, 0, 3, 0, 2, 4}), Q_NULL, 0, 0, 32, 24, D, D, Q_WARP_POLYNOMIAL,
           Q_NEGATIVE_DENOMINATOR);
  EXPECT_THAT(ToWorld(halved, {7, 9}), IsNear(ToWorld(original, {17, 22}), 1e-9));
  EXPECT_EQ(Inquire(halved, Q_OWNING_CALIBRATION), Q_DEFAULT_UNIFORM_CALIBRATION);
}

TEST_P(WarpCalibration, ExtractedMapsLeadBackToTheCorrectedImagesCalibration) {
  const OwnedId image = Photograph(scene, source);
  const OwnedId corrected = NewImage(50, 40), calibrated = NewImage(50, 40);
  Correct(image, corrected);
  for (const auto& [format, bits, fractionalBits] :
       {std::array{Q_MAPS_32_BIT, 32, 10}, {Q_MAPS_16_BIT, 16, 5}}) {
    // The context writes its maps in this format, so the depth of x and y and the fraction bits
    // given to QcalWarp must change with it.
    QcalControlInt64(source, Q_WARP_MAP_FORMAT, format);
    const OwnedId x(QbufCreate(Q_LUT, 50, 40, 1, bits + Q_SIGNED)),
        y(QbufCreate(Q_LUT, 50, 40, 1, bits + Q_SIGNED));
    QcalTransformImage(image, x, D, D, D, Q_OUTPUT_X_MAP);
    QcalTransformImage(image, y, D, D, D, Q_OUTPUT_Y_MAP);
    // Read by its five low bits, a count 32 larger would pass for this one.
    QcalWarp(image, calibrated, x, y, 0, 0, 0, 0, D, D, Q_WARP_LUT + Q_FRACTION_BITS + fractionalBits + 32,
             D);
    EXPECT_TRUE(Refused("Invalid transformation type."));
    QcalWarp(image, calibrated, x, y, 0, 0, 0, 0, D, D, Q_WARP_LUT + Q_FRACTION_BITS + fractionalBits, D);
    // The allowance is three units of the map's last fractional bit: 3 / 1024 for 32 bits, 3 / 32
    // for 16.
    EXPECT_THAT(ToWorld(calibrated, {45, 5}),
                IsNear(ToWorld(corrected, {45, 5}), std::ldexp(3, -fractionalBits)));
  }
}

TEST_P(WarpCalibration, DropsSamplesOffTheTableWithoutASourceOrOnTopOfEachOther) {
  const OwnedId x = NewBuffer<int16_t>(Q_LUT, 3, 16 + Q_SIGNED, {10, 50, 90, 10, 50, 50, 10, 50, 32767});
  const OwnedId y = NewBuffer<int16_t>(Q_LUT, 3, 16 + Q_SIGNED, {10, 10, 10, 50, 50, 50, 90, 90, 32767});
  const OwnedId uniform = NewImage();
  QcalUniform(uniform, 0, 0, 2, 2, 0, D);
  const OwnedId mesh = NewContext(Q_LINEAR_INTERPOLATION);
  // The grid runs from -4 to 7 in steps of 11 / 39, so many samples miss the 3 x 3 table and
  // several round to the same entry.
  QcalWarp(uniform, mesh, x, y, -4, -4, 12, 12, 40, 40, Q_WARP_LUT, D);
  // Of the nine entries one has no source and two lead to (50, 50). Six are left because both of
  // those go, not just one.
  EXPECT_EQ(Inquire(mesh, Q_RECORD_POINT_COUNT), 6);
  EXPECT_THAT(ToWorld(mesh, {1, 2}), IsNear(Vec2{100, 180}, 1e-9));
}

TEST_P(WarpCalibration, RoundsItsStepsOverATableAndFillsEachGapWithTheLastSample) {
  std::vector<int16_t> columns(100 * 80), rows(100 * 80);
  for (int i = 0; i < 100 * 80; ++i) {
    columns[i] = static_cast<int16_t>(i % 100);
    rows[i] = static_cast<int16_t>(i / 100);
  }
  // The second sample, at 99 / 14 = 7.07, rounds to this entry in row 0, so exactly one of the 225
  // samples is lost.
  columns[7] = 32767;  // no source
  const OwnedId x = NewBuffer<int16_t>(Q_LUT, 100, 16 + Q_SIGNED, columns);
  const OwnedId y = NewBuffer<int16_t>(Q_LUT, 100, 16 + Q_SIGNED, rows);
  const OwnedId uniform = NewImage();
  QcalUniform(uniform, 0, 0, 1, 1, 0, D);
  const OwnedId destination = NewContext(Q_PLANAR_PERSPECTIVE);
  QcalWarp(uniform, destination, x, y, 0, 0, Q_NULL, Q_NULL, D, D, Q_WARP_LUT, D);

  // Steps of 99 / 14 added up put the eighth column a little below 49.5.
  ASSERT_EQ(Inquire(destination, Q_RECORD_POINT_COUNT), 15 * 15 - 1);
  // The inquiry fills in one double per recorded point, so the count is asserted before the array
  // is handed over.
  std::vector<double> pixelX(15 * 15 - 1);
  QcalInquire(destination, Q_RECORD_PIXEL_X, pixelX.data());
  // The last of the 225 samples, at column 99, moves into the gap at index 1. The others keep
  // their places, so index 14 is still 99 and index 15 starts the second row.
  EXPECT_THAT(std::vector(pixelX.begin(), pixelX.begin() + 16),
              testing::ElementsAre(0, 99, 14, 21, 28, 35, 42, 49, 57, 64, 71, 78, 85, 92, 99, 0));
}

TEST_P(WarpCalibration, AFailureIsReportedAndKeepsTheOldCalibration) {
  const OwnedId collapse = Coefficients({0, 0, 5, 0, 0, 5});
  const OwnedId image = NewImage();
  QcalUniform(image, 1, 2, 1, 1, 0, D);
  const SceneContext mesh = Calibrated(Q_LINEAR_INTERPOLATION, scene);
  for (const QVL_ID destination : {QVL_ID{image}, QVL_ID{mesh}}) {
    const Vec2 before = ToWorld(destination, {3, 3});
    QcalWarp(source, destination, collapse, Q_NULL, 0, 0, 50, 50, D, D, Q_WARP_POLYNOMIAL, D);
    EXPECT_TRUE(Refused("No calibration could be fitted", Q_ERROR_CALIBRATION));
    QcalWarp(source, destination, Q_NULL, Q_NULL, NAN, 0, INFINITY, 50, D, D, Q_IDENTITY, D);
    EXPECT_TRUE(Refused("No calibration could be fitted", Q_ERROR_CALIBRATION));
    EXPECT_THAT(ToWorld(destination, {3, 3}), IsNear(before, 0));
  }
  // The status tells of the failed fit although the old mesh still converts points.
  EXPECT_EQ(mesh.Status(), Q_STATUS_NUMERICAL_FAILURE);
}

TEST_P(WarpCalibration, RefusesASamplingGridTooLargeToCount) {
  const OwnedId image = NewImage();
  // That wrapped product is positive, so its sign would not reveal the overflow.
  constexpr int64_t kHuge = (int64_t{1} << 32) + 1;  // rows x columns would overflow to 2^33 + 1
  QcalWarp(source, image, Q_NULL, Q_NULL, 0, 0, 50, 50, kHuge, kHuge, Q_IDENTITY, D);
  EXPECT_TRUE(Refused("Invalid number of calibration points", Q_ERROR_PARAMETER));
  EXPECT_FALSE(HasCalibration(image));
}

TEST_P(WarpCalibration, RefusesWhatDoesNotGoTogether) {
  // camera is never calibrated, which rules it out as a source; as a destination it is refused for
  // its 3D mode.
  const OwnedId image = NewImage(), camera = NewContext(Q_PINHOLE_CAMERA),
                matrix = Coefficients({1, 0, 0, 0, 1, 0});
  const OwnedId lut(QbufCreate(Q_LUT, 4, 4, 1, 16 + Q_SIGNED)),
      wider(QbufCreate(Q_LUT, 5, 4, 1, 16 + Q_SIGNED));
  const struct {
    QVL_ID from, to, first, second;
    double offset, width, height;
    int64_t count, type, control;
    const char* message;
    int64_t code = Q_ERROR_INVALID_PARAMETER;
  } cases[] = {
      {camera, image, 0, 0, 0, 9, 9, D, Q_IDENTITY, D, "must be a calibrated image"},
      {source, camera, 0, 0, 0, 9, 9, D, Q_IDENTITY, D, "cannot be a calibration context in 3D mode."},
      {source, image, 0, 0, 0, 9, 1, D, Q_IDENTITY, D, "SizeX and SizeY must be greater than 1."},
      {source, image, 0, 0, 0, 9, 9, 1, Q_IDENTITY, D, "at least 2 rows and 2 columns."},
      {source, image, matrix, 0, 0, 9, 9, D, Q_IDENTITY, D,
       "WarpParam1Id and WarpParam2Id must be set to Q_NULL."},
      {source, image, 0, 0, 0, 0, 0, D, Q_IDENTITY, D, "can be set to Q_NULL only if"},
      {source, image, lut, 0, 0, 9, 9, D, Q_WARP_POLYNOMIAL, D, "dimensions 3x2 or 3x3."},
      {source, image, matrix, lut, 0, 9, 9, D, Q_WARP_POLYNOMIAL, D, ", WarpParam2Id must be set to Q_NULL."},
      {source, image, lut, 0, 0, 9, 9, D, Q_WARP_LUT, D, "have an Q_LUT attribute."},
      {source, image, lut, wider, 0, 9, 9, D, Q_WARP_LUT, D, "the same type and the same dimensions."},
      {source, image, lut, lut, 0, 9, 0, D, Q_WARP_LUT, D, "Either both SizeX and SizeY"},
      {source, image, lut, lut, 1, 0, 0, D, Q_WARP_LUT, D, "OffX and OffY must also be set to Q_NULL."},
      {source, image, lut, lut, 0, 9, 9, D, Q_WARP_LUT + 5, D, "Invalid transformation type."},
      {source, image, lut, lut, 0, 9, 9, D, Q_WARP_LUT + Q_FRACTION_BITS + 32, D,
       "Invalid transformation type."},
      {source, image, lut, lut, 0, 9, 9, D, Q_WARP_LUT + Q_FRACTION_BITS + 37, D,
       "Invalid transformation type."},
      {source, image, 0, 0, 0, 9, 9, D, Q_IDENTITY, 1, "Invalid control flag."},
      {source, image, 0, 0, 0, 9, 9, (int64_t{1} << 32) + 1, Q_IDENTITY, D, "Invalid number of",
       Q_ERROR_PARAMETER},
  };
  for (const auto& c : cases) {
    QcalWarp(c.from, c.to, c.first, c.second, c.offset, 0, c.width, c.height, c.count, c.count, c.type,
             c.control);
    // c is a reference into the array, so the pointer difference is the index of the failing case.
    EXPECT_TRUE(Refused(c.message, c.code)) << "case " << &c - cases;
  }
  EXPECT_FALSE(HasCalibration(image));
}

}  // namespace
}  // namespace qvl::test
