// The code that the documents show, and that it does what they say.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/api_test.h"
#include "support/scene_fiducial.h"
#include "support/scene_image.h"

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

}  // namespace
}  // namespace qvl::test
