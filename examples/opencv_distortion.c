/* Prints OpenCV's k1, k2 and k3 for a camera of this library, the six coefficients of its rational model, and
 * what each leaves.
 *   opencv_distortion DISTORTION FOCAL WIDTH HEIGHT
 * DISTORTION is Q_CAMERA_DISTORTION, FOCAL is Q_CAMERA_FOCAL_SCALE, and the principal point is the centre. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "opencv_distortion.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    fputs("usage: opencv_distortion DISTORTION FOCAL WIDTH HEIGHT\n", stderr);
    return 2;
  }
  double k = atof(argv[1]), f = atof(argv[2]), width = atof(argv[3]), height = atof(argv[4]);

  double c[3]; /* k1, k2, k3 */
  double residual = f * OpencvDistortion(k, hypot(width / 2, height / 2) / f, 0, c);
  printf("Least squares:          k1 = %.6f, k2 = %.6f, k3 = %.6f, within %.3f px\n", c[0], c[1], c[2],
         residual);
  double largest = f * OpencvDistortion(k, hypot(width / 2, height / 2) / f, 50, c);
  printf("Least largest residual: k1 = %.6f, k2 = %.6f, k3 = %.6f, within %.3f px\n", c[0], c[1], c[2],
         largest);

  double r[6]; /* k1 to k6 of CALIB_RATIONAL_MODEL */
  double rational = f * OpencvRationalDistortion(k, hypot(width / 2, height / 2) / f, 0, r);
  if (isinf(rational)) {
    puts("Rational model:         none, since the lens folds inside the image");
  } else {
    printf(
        "Rational model:         k1 = %.6f, k2 = %.6f, k3 = %.6f,\n"
        "                        k4 = %.6f, k5 = %.6f, k6 = %.6f, within %.1e px\n",
        r[0], r[1], r[2], r[3], r[4], r[5], rational);
  }
  return 0;
}
