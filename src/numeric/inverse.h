#pragma once

#include <cstdint>

#include "foundation/table.h"
#include "numeric/dense_matrix.h"
#include "numeric/lu.h"
#include "numeric/status.h"

// Inverses and pseudo-inverses. Output matrices are given their shape, and may be the input.

namespace qvl::cal {

// What to do about a singular matrix: give up, or take the pseudo-inverse from its singular values. The
// status is Singular either way.
enum class SvdFallback { Forbidden, Allowed };

// Whether a call that ended with this status has written its result.
constexpr bool HasResult(NumericStatus status, SvdFallback fallback) {
  return status == NumericStatus::Done ||
         (status == NumericStatus::Singular && fallback == SvdFallback::Allowed);
}

// The by-products of an inversion.
struct InversionDetails {
  double determinant = 0;
  LuFactors factors;  // up to order 3 only with a result; after the fall-back, lu holds U and no pivots
  CDenseMatrix w;     // the inverted singular values; empty without the fall-back
  CDenseMatrix v;     // likewise empty
};

// A square matrix counts as singular unless |det A| exceeds the machine epsilon, whatever its scale.
NumericStatus InvertMatrix(const CDenseMatrix& a, CDenseMatrix& inverse,
                           SvdFallback fallback = SvdFallback::Forbidden,
                           InversionDetails* details = nullptr);

inline void InvertOrthogonal(const CDenseMatrix& a, CDenseMatrix& inverse) { TransposeMatrix(a, inverse); }

// (A^T A)^-1 A^T, or the plain inverse of a square matrix. The status is that of the inversion. A rectangular
// A gets a result of the pseudo-inverse's shape whatever the status, but without a result its values mean
// nothing.
NumericStatus ComputePseudoInverse(const CDenseMatrix& a, CDenseMatrix& pseudoInverse,
                                   SvdFallback fallback = SvdFallback::Forbidden);

// The least-squares polynomial through the points (x, y), highest power first.
NumericStatus FitPolynomial(ConstVectorView x, ConstVectorView y, int64_t degree,
                            CTable1D<double>& coefficients);

}  // namespace qvl::cal
