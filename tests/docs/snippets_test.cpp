// The code that the documents show, and that it does what they say.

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
