/* The headers are plain C99, and the library works for a program that has no C++ in it. */
#include <qvl/qvlcal.h>

static int Works(int checking) {
  double x = 0, y = 0;
  int64_t calibrated = 0;
  QvlSetParameterChecking(checking);

  const QVL_ID context = QcalAlloc(Q_DEFAULT, Q_UNIFORM_TRANSFORMATION, Q_DEFAULT, NULL);
  const QVL_ID image = QbufCreate(Q_IMAGE, 64, 48, 1, 8 + Q_UNSIGNED);
  QcalUniform(context, 100, 200, 0.5, 0.25, 0, Q_DEFAULT);
  QcalRelativeOrigin(context, 1, 2, 0, 0, Q_DEFAULT);
  QcalControlInt64(context, Q_CORRECTION_MODE, Q_FIT_INSIDE);
  QcalAssociate(context, image, Q_DEFAULT);
  QcalTransformCoordinate(image, Q_FROM_PIXELS, 8, 8, &x, &y);
  QcalInquire(context, Q_IS_CALIBRATED + Q_AS_INT64, &calibrated);
  QvlFree(image);
  QcalFree(context);
  return x == 103 && y == 200 && calibrated == 1 && QvlTakeError(NULL, 0) == 0;
}

int main(void) { return Works(1) && Works(0) ? 0 : 1; }
