/* Calibrates a view of a conveyor from marks whose places are known, and works in the frame of a part. */
#include <qvl/qvlcal.h>
#include <stdio.h>

enum { kMarks = 6 };

/* Where the marks were seen, in pixels, and where they are, in millimetres. */
static const double pixelX[kMarks] = {100.0, 600.0, 1100.0, 183.3, 600.0, 1016.7};
static const double pixelY[kMarks] = {100.0, 100.0, 100.0, 583.3, 583.3, 583.3};
static const double worldX[kMarks] = {0, 250, 500, 0, 250, 500};
static const double worldY[kMarks] = {0, 0, 0, 300, 300, 300};

static void PrintPosition(QVL_ID conveyor, const char* frame) {
  double x = 0, y = 0;
  QcalTransformCoordinate(conveyor, Q_FROM_PIXELS, 600.0, 363.6, &x, &y);
  printf("The hole lies at (%.1f, %.1f) mm on the %s.\n", x, y, frame);
}

int main(void) {
  QVL_ID conveyor = QcalAlloc(Q_DEFAULT, Q_PLANAR_PERSPECTIVE, Q_DEFAULT, NULL);
  QcalList(conveyor, pixelX, pixelY, worldX, worldY, NULL, kMarks, Q_FULL_CALIBRATION, Q_DEFAULT);

  int calibrated = QcalInquire(conveyor, Q_RUN_STATUS, NULL) == Q_STATUS_CALIBRATED;
  if (calibrated) {
    double worstError = 0;
    QcalInquire(conveyor, Q_OVERALL_MAX_WORLD_ERROR, &worstError);
    printf("The marks fit to %.3f mm.\n", worstError);
    PrintPosition(conveyor, "conveyor");

    /* From here on, world coordinates count from the corner of a part. */
    QcalRelativeOrigin(conveyor, 200, 120, 0, 0, Q_REPLACE_POSE);
    PrintPosition(conveyor, "part");
  }
  QcalFree(conveyor);
  return calibrated && QvlTakeError(NULL, 0) == 0 ? 0 : 1;
}
