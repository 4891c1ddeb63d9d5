// The code that the documents show, and that it does what they say.

#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/api_test.h"
#include "support/scene_fiducial.h"
#include "support/scene_image.h"
#include "support/temporary_directory.h"

namespace qvl::test {
namespace {

class Documents : public ApiTest {
 protected:
  const Scene scene{{.width = 640, .height = 512, .focal = 900, .distortion = 0.1, .tiltDegrees = 30}};
};

TEST_F(Documents, Guide) {
  const OwnedId image(Render(scene, Chessboard(scene.grid()), {.blur = 1}).ToBuffer());
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA), corrected = NewImage(640, 512);

  QcalGrid(camera, image, 0, 0, 0, 9, 11, 20.0, 20.0, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);

  char text[512];
  double worstError = 0;
  if (QvlTakeError(text, sizeof text) != 0)
    puts(text);
  else if (QcalInquire(camera, Q_RUN_STATUS, NULL) == Q_STATUS_CALIBRATED)
    QcalInquire(camera, Q_OVERALL_MAX_PIXEL_ERROR, &worstError);
  ASSERT_THAT(worstError, testing::AllOf(testing::Gt(0), testing::Lt(0.2)));

  const auto [pixelX, pixelY] = scene.Project({70, 50, -15});
  double worldX = 0, worldY = 0;
  QcalSetCoordinateSystem(camera, Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM,
                          Q_POSE_TRANSLATION + Q_REPLACE_POSE, Q_NULL, 0, 0, -15, Q_DEFAULT);
  QcalTransformCoordinate(camera, Q_FROM_PIXELS, pixelX, pixelY, &worldX, &worldY);
  EXPECT_LT(Distance(Vec2{worldX, worldY}, Vec2{70, 50}), 0.05);

  QcalTransformImage(image, corrected, camera, Q_INTERPOLATE_BILINEAR, Q_CORRECT_ALL, Q_DEFAULT);

  double millimetresPerPixel = 0;
  QcalInquire(corrected, Q_UNITS_PER_PIXEL_X, &millimetresPerPixel);
  EXPECT_THAT(millimetresPerPixel, testing::AllOf(testing::Gt(500.0 / 900), testing::Lt(1)));
}

// What the guide says the camera's numbers mean, checked against the library's own projection.
TEST_F(Documents, TheCameraNumbersMakeThePinholeModel) {
  const OwnedId image(Render(scene, Chessboard(scene.grid()), {.blur = 1}).ToBuffer());
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA);
  QcalGrid(camera, image, 0, 0, 0, 9, 11, 20.0, 20.0, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);
  ASSERT_EQ(QcalInquire(camera, Q_RUN_STATUS, nullptr), Q_STATUS_CALIBRATED);
  const int64_t width = 640, height = 512;
  const double X = 150, Y = 110;

  double f = 0, aspect = 0, k = 0;
  QcalInquire(camera, Q_CAMERA_FOCAL_SCALE, &f);
  QcalInquire(camera, Q_CAMERA_ASPECT, &aspect);
  QcalInquire(camera, Q_CAMERA_DISTORTION, &k);
  double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0; /* no principal point was given */

  double m[16]; /* [R t; 0 0 0 1], from the absolute system to the camera's */
  QVL_ID pose = QbufCreate(Q_ARRAY, 4, 4, 1, 64 + Q_FLOAT);
  QcalGetCoordinateSystem(camera, Q_ABSOLUTE_COORDINATE_SYSTEM, Q_CAMERA_FRAME_SYSTEM, Q_POSE_MATRIX_4X4,
                          pose, NULL, NULL, NULL, NULL);
  QbufRead(pose, m);
  QvlFree(pose);

  double p[3]; /* the point (X, Y, 0) in the camera's system */
  for (int i = 0; i < 3; ++i)
    p[i] = m[4 * i] * X + m[4 * i + 1] * Y + m[4 * i + 3];
  double u = p[0] / p[2], v = p[1] / p[2];

  /* The observed point o solves ideal = (1 + k |o|^2) o, that is o = s ideal with s + c s^3 = 1. */
  double c = k * (u * u + v * v), s = 1;
  for (int step = 0; step < 20; ++step)
    s -= (s + c * s * s * s - 1) / (1 + 3 * c * s * s);
  double pixelX = cx + f * s * u, pixelY = cy + f * aspect * s * v;

  EXPECT_EQ(Inquire(camera, Q_CAMERA_PRINCIPAL_X), Q_DEFAULT);
  double libraryX = 0, libraryY = 0;
  QcalTransformCoordinate(camera, Q_TO_PIXELS, X, Y, &libraryX, &libraryY);
  EXPECT_NEAR(pixelX, libraryX, 1e-9);
  EXPECT_NEAR(pixelY, libraryY, 1e-9);
  EXPECT_THAT(k, testing::Gt(0.05));

  // The usual coefficients, k1 = -k and k2 = 3 k^2, leave the series' next term, 12 c^3, out.
  const double usual = 1 + -k * (u * u + v * v) + 3 * k * k * (u * u + v * v) * (u * u + v * v);
  EXPECT_LT(std::abs(usual - s), 1.5 * 12 * std::abs(c * c * c));
  EXPECT_GT(std::abs(usual - s), 0.5 * 12 * std::abs(c * c * c));
}

TEST_F(Documents, GridsAndReference) {
  const Scene large;
  const OwnedId image(
      Render(large, ChessboardWithFiducial(large.grid(), Fiducial{}), {.blur = 1}).ToBuffer());
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);

  QcalControlInt64(context, Q_GRID_PARTIAL, Q_ENABLE);
  QcalControlInt64(context, Q_GRID_FIDUCIAL, Q_CODE_FIDUCIAL);
  QcalGrid(context, image, 0, 0, 0, Q_UNKNOWN, Q_UNKNOWN, Q_FROM_FIDUCIAL, Q_FROM_FIDUCIAL, Q_DEFAULT,
           Q_CHESSBOARD_GRID);

  QcalControlInt64(context, Q_CORRECTION_MODE, Q_FIT_INSIDE);

  double error;
  QcalInquire(context, Q_OVERALL_MEAN_PIXEL_ERROR, &error);

  int64_t count = QcalInquire(context, Q_RECORD_POINT_COUNT, NULL);
  float* x = (float*)malloc(count * sizeof *x);
  QcalInquire(context, Q_RECORD_PIXEL_X + Q_AS_FLOAT, x);

  ASSERT_GT(count, 0);
  EXPECT_LT(error, 0.1);
  EXPECT_GT(x[count - 1], x[0]);
  free(x);
}

// The README and the guide on reading a chessboard's rows and columns, and on pictures with an alpha channel.
TEST_F(Documents, RowsAndColumnsChooseTheOriginAndTooFewTakeAWindow) {
  // 13 corners across the picture and 9 down it, as in the README's picture.
  const Scene board({.distortion = 0.15,
                     .distance = 480,
                     .tiltDegrees = 35,
                     .rollDegrees = 6,
                     .grid = {.rows = 9, .columns = 13}});
  const OwnedId image(Render(board, Chessboard(board.grid()), {.blur = 1}).ToBuffer());
  struct Reading {
    double focal;
    Vec2 origin;  // the pixel of the world's origin
    Vec2 xAxis;   // the pixel step of one spacing along X
    int64_t points;
  };
  const auto read = [&](int64_t rows, int64_t columns) {
    const OwnedId camera = NewContext(Q_PINHOLE_CAMERA);
    QcalGrid(camera, image, 0, 0, 0, rows, columns, 20.0, 20.0, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);
    EXPECT_EQ(QcalInquire(camera, Q_RUN_STATUS, nullptr), Q_STATUS_CALIBRATED) << rows << " x " << columns;
    EXPECT_TRUE(NoError());
    Reading reading{
        Inquire(camera, Q_CAMERA_FOCAL_SCALE), {}, {}, QcalInquire(camera, Q_RECORD_POINT_COUNT, nullptr)};
    Vec2 step;
    QcalTransformCoordinate(camera, Q_TO_PIXELS, 0, 0, &reading.origin.x, &reading.origin.y);
    QcalTransformCoordinate(camera, Q_TO_PIXELS, 20, 0, &step.x, &step.y);
    reading.xAxis = {step.x - reading.origin.x, step.y - reading.origin.y};
    return reading;
  };
  const Reading asPrinted = read(9, 13), swapped = read(13, 9), window = read(7, 11);

  // Swapped, the same camera, but the origin at the bottom left and X up the picture.
  const Vec2 topLeft = board.Project(board.grid().At(0, 0)),
             bottomLeft = board.Project(board.grid().At(8, 0));
  EXPECT_LT(Distance(asPrinted.origin, topLeft), 0.1);
  EXPECT_GT(asPrinted.xAxis.x, std::abs(asPrinted.xAxis.y));
  EXPECT_NEAR(swapped.focal, asPrinted.focal, 1e-3 * asPrinted.focal);
  EXPECT_LT(Distance(swapped.origin, bottomLeft), 0.1);
  EXPECT_LT(swapped.xAxis.y, -std::abs(swapped.xAxis.x));

  // Too few: a window of 7 x 11 corners at the same origin, with no error.
  EXPECT_EQ(window.points, 7 * 11);
  EXPECT_LT(Distance(window.origin, topLeft), 0.1);
}

TEST_F(Documents, APictureWithAnAlphaChannelIsReadAsThreeBands) {
  const TemporaryDirectory folder;
  const std::string path = (folder / "board.png").string();
  const SceneImage picture = Render(scene, Chessboard(scene.grid()), {.blur = 1});
  std::vector<uint8_t> rgba;
  for (const uint8_t grey : picture.Bytes())
    rgba.insert(rgba.end(), {grey, grey, grey, 255});
  ASSERT_NE(stbi_write_png(path.c_str(), picture.width, picture.height, 4, rgba.data(), 0), 0);

  int channels = 0;
  stbi_info(path.c_str(), nullptr, nullptr, &channels);
  EXPECT_EQ(channels, 4);
  EXPECT_EQ(QbufCreate(Q_IMAGE, picture.width, picture.height, channels, 8 + Q_UNSIGNED), Q_NULL);
  EXPECT_TRUE(Refused("The number of bands must be 1 or 3."));

  int width = 0, height = 0;
  unsigned char* pixels =
      stbi_load(path.c_str(), &width, &height, NULL, 3); /* red, green, blue: 1 byte each */
  ASSERT_NE(pixels, nullptr);
  const OwnedId image(QbufCreate(Q_IMAGE, width, height, 3, 8 + Q_UNSIGNED));
  QbufWrite(image, pixels);
  stbi_image_free(pixels);
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA);
  QcalGrid(camera, image, 0, 0, 0, 9, 11, 20.0, 20.0, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);
  EXPECT_EQ(QcalInquire(camera, Q_RUN_STATUS, nullptr), Q_STATUS_CALIBRATED);
}

// The guide's way from the world to pixels in a 3D mode, for points off the grid's plane.
TEST_F(Documents, WorldPointsWithAHeightGoToPixelsThroughTheThreeDimensionalList) {
  const OwnedId image(Render(scene, Chessboard(scene.grid()), {.blur = 1}).ToBuffer());
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA);
  QcalGrid(camera, image, 0, 0, 0, 9, 11, 20.0, 20.0, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);
  ASSERT_EQ(QcalInquire(camera, Q_RUN_STATUS, nullptr), Q_STATUS_CALIBRATED);

  const int64_t count = 3;
  double worldX[] = {0, 70, 160}, worldY[] = {0, 50, 120}, worldZ[] = {0, -15, -40}; /* Z < 0: nearer */
  double pixelX[3], pixelY[3];
  QcalTransformCoordinate3dList(camera, Q_ABSOLUTE_COORDINATE_SYSTEM, Q_PIXEL_COORDINATE_SYSTEM, count,
                                worldX, worldY, worldZ, pixelX, pixelY, NULL, Q_DEFAULT);
  for (int i = 0; i < count; ++i)
    EXPECT_LT(Distance(Vec2{pixelX[i], pixelY[i]}, scene.Project({worldX[i], worldY[i], worldZ[i]})), 0.1)
        << i;

  // The plane call takes no height: off the plane, it would give the pixel of (x, y, 0).
  double planeX = 0, planeY = 0;
  QcalTransformCoordinate(camera, Q_TO_PIXELS, worldX[2], worldY[2], &planeX, &planeY);
  EXPECT_LT(Distance(Vec2{planeX, planeY}, scene.Project({worldX[2], worldY[2], 0})), 0.1);
  EXPECT_GT(Distance(Vec2{planeX, planeY}, Vec2{pixelX[2], pixelY[2]}), 10);
}

}  // namespace
}  // namespace qvl::test
