/* Calibrates from a TIFF picture of 9 x 13 chessboard corners, 20 mm apart, and measures between two pixels.
 */
#include <math.h>
#include <qvl/qvlcal.h>
#include <qvl/qvlio.h>
#include <stdio.h>

int main(int argc, char** argv) {
  QVL_ID image = QbufImport(argc > 1 ? argv[1] : "board.tif", Q_DEFAULT);
  QVL_ID camera = QcalAlloc(Q_DEFAULT, Q_PINHOLE_CAMERA, Q_DEFAULT, NULL);
  QcalGrid(camera, image, 0, 0, 0, 9, 13, 20.0, 20.0, Q_FULL_CALIBRATION, Q_CHESSBOARD_GRID);

  int calibrated = QcalInquire(camera, Q_RUN_STATUS, NULL) == Q_STATUS_CALIBRATED;
  if (calibrated) {
    double x[] = {400, 900}, y[] = {300, 700}; /* pixels, converted in place to millimetres */
    QcalTransformCoordinateList(camera, Q_FROM_PIXELS, 2, x, y, x, y);
    printf("%.2f mm\n", hypot(x[1] - x[0], y[1] - y[0]));
    QcalSaveA("camera.qca", camera, Q_DEFAULT);
  }
  QvlFree(camera);
  QvlFree(image);
  return calibrated && QvlTakeError(NULL, 0) == 0 ? 0 : 1;
}
