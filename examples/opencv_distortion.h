/* This library's lens distortion in the terms of OpenCV's radial polynomial, and of its rational model. */
#ifndef QVL_EXAMPLES_OPENCV_DISTORTION_H
#define QVL_EXAMPLES_OPENCV_DISTORTION_H

#include <math.h>

enum { kOpencvFitRadii = 1001 }; /* evenly spread from 0 to the largest */

/* The library's model is ideal = (1 + k |observed|^2) observed, and OpenCV's is
 * observed = (1 + k1 r^2 + k2 r^4 + k3 r^6) ideal with r = |ideal|, both in focal lengths from the principal
 * point. This fits k1, k2 and k3 by least squares to the library's model over the observed radii 0 to
 * `radius`, which is the distance of the image's farthest corner from the principal point over the focal
 * length. Each reweighting then multiplies a radius's weight by its residual and fits again (Lawson's
 * iteration), which tends to the coefficients whose largest residual is smallest. It returns that largest
 * radial difference, in focal lengths: times the focal length, in pixels. */
static double OpencvDistortion(double k, double radius, int reweightings, double coefficients[3]) {
  const double last = kOpencvFitRadii - 1;
  double weights[kOpencvFitRadii], residuals[kOpencvFitRadii], largest = 0;
  for (int i = 0; i < kOpencvFitRadii; ++i)
    weights[i] = 1;
  for (int pass = 0; pass <= reweightings; ++pass) {
    /* The normal equations m c = b of observed - ideal = k1 ideal^3 + k2 ideal^5 + k3 ideal^7. */
    double m[3][3] = {{0}}, b[3] = {0};
    for (int i = 0; i < kOpencvFitRadii; ++i) {
      const double r = radius * i / last, ideal = r * (1 + k * r * r);
      const double terms[3] = {pow(ideal, 3), pow(ideal, 5), pow(ideal, 7)};
      for (int row = 0; row < 3; ++row) {
        b[row] += weights[i] * terms[row] * (r - ideal);
        for (int column = 0; column < 3; ++column)
          m[row][column] += weights[i] * terms[row] * terms[column];
      }
    }
    /* Cramer's rule. */
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int unknown = 0; unknown < 3; ++unknown) {
      double a[3][3];
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
          a[row][column] = column == unknown ? b[row] : m[row][column];
      }
      coefficients[unknown] = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0])) /
                              determinant;
    }

    double weighted = 0;
    largest = 0;
    for (int i = 0; i < kOpencvFitRadii; ++i) {
      const double r = radius * i / last, ideal = r * (1 + k * r * r), ideal2 = ideal * ideal;
      const double observed =
          ideal * (1 + ideal2 * (coefficients[0] + ideal2 * (coefficients[1] + ideal2 * coefficients[2])));
      residuals[i] = fabs(observed - r);
      largest = fmax(largest, residuals[i]);
      weighted += weights[i] * residuals[i];
    }
    if (weighted == 0) /* an exact fit, as for k = 0 */
      break;
    for (int i = 0; i < kOpencvFitRadii; ++i)
      weights[i] *= residuals[i] / weighted;
  }
  return largest;
}

enum { kRationalUnknowns = 6 };

/* Solves min |a x - b| by Householder reflections, a given as kRationalUnknowns columns of kOpencvFitRadii
 * rows; a and b are overwritten. The columns of the rational fit are nearly parallel, and the normal
 * equations would square their condition. */
static void LeastSquaresByReflections(double a[kRationalUnknowns][kOpencvFitRadii], double b[kOpencvFitRadii],
                                      double x[kRationalUnknowns]) {
  for (int j = 0; j < kRationalUnknowns; ++j) {
    double norm = 0;
    for (int i = j; i < kOpencvFitRadii; ++i)
      norm += a[j][i] * a[j][i];
    const double first = a[j][j], diagonal = first > 0 ? -sqrt(norm) : sqrt(norm);
    a[j][j] -=
        diagonal; /* the reflector v is column j from row j on, and |v|^2 = 2 (norm - first diagonal) */
    const double vv = 2 * (norm - first * diagonal);
    for (int column = j + 1; column <= kRationalUnknowns; ++column) {
      double* const target = column < kRationalUnknowns ? a[column] : b;
      double dot = 0;
      for (int i = j; i < kOpencvFitRadii; ++i)
        dot += a[j][i] * target[i];
      for (int i = j; i < kOpencvFitRadii; ++i)
        target[i] -= 2 * dot / vv * a[j][i];
    }
    a[j][j] = diagonal;
  }
  for (int j = kRationalUnknowns - 1; j >= 0; --j) {
    double sum = b[j];
    for (int column = j + 1; column < kRationalUnknowns; ++column)
      sum -= a[column][j] * x[column];
    x[j] = sum / a[j][j];
  }
}

enum { kRationalLinearizations = 10 };

/* OpenCV's rational model (CALIB_RATIONAL_MODEL, radial terms only) is
 * observed = ideal (1 + k1 r^2 + k2 r^4 + k3 r^6) / (1 + k4 r^2 + k5 r^4 + k6 r^6) with r = |ideal|. Over the
 * same radii as OpencvDistortion, this fits k1 to k6 in `coefficients`. The residual times the denominator,
 * ideal (numerator) - observed (denominator), is linear in them: each fit divides it by the denominator of
 * the fit before, which tends to the plain least squares of the residual (Sanathanan and Koerner).
 * Reweightings and the return are those of OpencvDistortion. The denominator must stay positive over the
 * image: where it does not, the return is infinite. */
static double OpencvRationalDistortion(double k, double radius, int reweightings,
                                       double coefficients[kRationalUnknowns]) {
  const double last = kOpencvFitRadii - 1;
  double weights[kOpencvFitRadii], denominators[kOpencvFitRadii], residuals[kOpencvFitRadii], largest = 0;
  double a[kRationalUnknowns][kOpencvFitRadii], b[kOpencvFitRadii];
  for (int i = 0; i < kOpencvFitRadii; ++i)
    weights[i] = denominators[i] = 1;
  for (int pass = 0; pass <= reweightings; ++pass) {
    for (int linearization = 0; linearization < kRationalLinearizations; ++linearization) {
      /* ideal (k1 ideal^2 + k2 ideal^4 + k3 ideal^6) - observed (k4 ideal^2 + ...) = observed - ideal */
      for (int i = 0; i < kOpencvFitRadii; ++i) {
        const double r = radius * i / last, ideal = r * (1 + k * r * r), ideal2 = ideal * ideal;
        const double scale = sqrt(weights[i]) / denominators[i];
        double power = ideal2;
        for (int term = 0; term < 3; ++term, power *= ideal2) {
          a[term][i] = scale * ideal * power;
          a[term + 3][i] = -scale * r * power;
        }
        b[i] = scale * (r - ideal);
      }
      LeastSquaresByReflections(a, b, coefficients);
      for (int i = 0; i < kOpencvFitRadii; ++i) {
        const double r = radius * i / last, ideal = r * (1 + k * r * r), ideal2 = ideal * ideal;
        denominators[i] =
            1 + ideal2 * (coefficients[3] + ideal2 * (coefficients[4] + ideal2 * coefficients[5]));
        if (!(denominators[i] > 0))
          return HUGE_VAL;
      }
    }

    double weighted = 0;
    largest = 0;
    for (int i = 0; i < kOpencvFitRadii; ++i) {
      const double r = radius * i / last, ideal = r * (1 + k * r * r), ideal2 = ideal * ideal;
      const double observed =
          ideal * (1 + ideal2 * (coefficients[0] + ideal2 * (coefficients[1] + ideal2 * coefficients[2]))) /
          denominators[i];
      residuals[i] = fabs(observed - r);
      largest = fmax(largest, residuals[i]);
      weighted += weights[i] * residuals[i];
    }
    if (weighted == 0)
      break;
    for (int i = 0; i < kOpencvFitRadii; ++i)
      weights[i] *= residuals[i] / weighted;
  }
  return largest;
}

#endif
