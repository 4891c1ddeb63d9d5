/* Reads a PNG or JPEG picture of a chessboard, calibrates a camera from it, and writes the picture with its
 * perspective and lens distortion corrected as PNG. The library reads only TIFF, so stb reads and writes.
 *   correct_picture [PICTURE [CORRECTED [ROWS COLUMNS SPACING]]]
 * The board has 9 x 13 inner corners, 20 mm apart, unless given. */
#include <qvl/qvlcal.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "board.png";
  const char* correctedPath = argc > 2 ? argv[2] : "corrected.png";
  int64_t rows = argc > 5 ? atoll(argv[3]) : 9, columns = argc > 5 ? atoll(argv[4]) : 13;
  double spacing = argc > 5 ? atof(argv[5]) : 20.0;

  /* A colour PNG usually has a fourth channel, alpha, and an image has 1 or 3 bands: ask for 3, or 1 for
   * grey. */
  int width = 0, height = 0;
  unsigned char* pixels = stbi_load(path, &width, &height, NULL, 3); /* red, green, blue: 1 byte each */
  if (pixels == NULL) {
    fprintf(stderr, "Cannot read %s: %s.\n", path, stbi_failure_reason());
    return 1;
  }
  QVL_ID image = QbufCreate(Q_IMAGE, width, height, 3, 8 + Q_UNSIGNED);
  QbufWrite(image, pixels); /* width x height x 3 bytes, the bands interleaved as stb gives them */

  QVL_ID camera = QcalAlloc(Q_DEFAULT, Q_PINHOLE_CAMERA, Q_DEFAULT, NULL);
  QcalGrid(camera, image, 0, 0, 0, rows, columns, spacing, spacing, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);
  int calibrated = QcalInquire(camera, Q_RUN_STATUS, NULL) == Q_STATUS_CALIBRATED;
  int written = 0;
  if (calibrated) {
    /* Of the same size, bands and type as the picture, so that its samples fit the same memory. */
    QVL_ID corrected = QbufCreate(Q_IMAGE, width, height, 3, 8 + Q_UNSIGNED);
    QcalTransformImage(image, corrected, camera, Q_INTERPOLATE_BILINEAR, Q_CORRECT_ALL, Q_DEFAULT);
    QbufRead(corrected, pixels);
    double pixelSize = 0;
    QcalInquire(corrected, Q_UNITS_PER_PIXEL_X, &pixelSize);
    written = stbi_write_png(correctedPath, width, height, 3, pixels, 3 * width);
    if (written)
      printf("Wrote %s, %.4f world units a pixel\n", correctedPath, pixelSize);
    QvlFree(corrected);
  } else {
    fprintf(stderr, "No camera was calibrated from %s.\n", path);
  }
  QvlFree(camera);
  QvlFree(image);
  stbi_image_free(pixels);
  return written && QvlTakeError(NULL, 0) == 0 ? 0 : 1;
}
