#pragma once

#include <array>

#include "numeric/dense_matrix.h"

// The 3 x 3 and 6 x 6 algebra of the ellipse fits.

namespace qvl::cal::geomfit {

inline void ProductAB(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  MultiplyMatrices(a, b, c);
}
inline void ProductAtB(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  TransposeMultiply(a, b, c);
}
void ProductABt(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);

// False, with the output untouched, when a pivot is below 1e-19. The output may be A.
bool InvertGaussJordan(const CDenseMatrix& a, CDenseMatrix& inverse);

// Whether the condition number is at most 1e10.
bool IsWellConditioned(const CDenseMatrix& m);

// Multiplies a 6 x 6 matrix from the left by K, the matrix of the form B^2 - 4 A C on a conic's coefficients.
void ApplyEllipseConstraint(CDenseMatrix& m);

using CubicRoots = std::array<double, 3>;

// The eigenvalues of the leading 3 x 3 block, in closed form and to about eight digits of the largest. Where
// two are complex or equal, the other comes first and they are given as zero.
CubicRoots CubicEigenvalues(const CDenseMatrix& m);

// The same on M / sigma, for elements whose sixth powers might leave the range of a double.
CubicRoots CubicEigenvaluesScaled(const CDenseMatrix& m);

// The least eigenvalue of a leading 3 x 3 block that has three real ones, to full precision, given estimates
// from the two functions above.
double RefineLeastEigenvalue(const CDenseMatrix& m, const CubicRoots& estimates);

// The eigenvector for `eigenvalue`, scaled so that v[2] = 1. M becomes M - eigenvalue I.
std::array<double, 3> RightNullVector3(CDenseMatrix& m, double eigenvalue);

// Likewise, v^T M = eigenvalue v^T, for a 6 x 6 matrix whose last three rows are zero off the diagonal.
std::array<double, 6> LeftNullVector6(CDenseMatrix& m, double eigenvalue);

}  // namespace qvl::cal::geomfit
