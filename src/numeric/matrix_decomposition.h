#pragma once

#include "numeric/dense_matrix.h"
#include "numeric/inverse.h"
#include "numeric/lu.h"
#include "numeric/status.h"

namespace qvl::cal {

// Decomposes a matrix once, by the method that suits it, and then solves systems with it. Its storage is
// reused from one matrix to the next.
class CMatrixDecomposition {
 public:
  enum class Kind { None = 0, Inverse = 1, Diagonal = 2, Lu = 3, Rectangular = 4 };

  // A square matrix is Singular only when its determinant or a pivot is exactly zero; without the fall-back
  // the kind is then left as it was, and the caller is not to solve. A rectangular one is solved through
  // its normal equations.
  NumericStatus DecomposeForSolve(const CDenseMatrix& a, SvdFallback fallback);

  // Unknowns that belong to a zero on the diagonal come out as zero, and the status is Singular.
  NumericStatus DecomposeDiagonalForSolve(const CDenseMatrix& a);
  void DecomposeOrthogonalForSolve(const CDenseMatrix& a);

  // X = A^-1 B and x = A^-1 b; nothing happens while the kind is None. x must have its length, and must not
  // be b.
  void ApplyDecompositionToMatrix(const CDenseMatrix& b, CDenseMatrix& x) const;
  void SolveWithDecomposition(ConstVectorView b, VectorView x) const;

  // Both steps at once. The output is written unless the matrix is Singular without the fall-back.
  NumericStatus DecomposeAndApplyToMatrix(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& x,
                                          SvdFallback fallback);
  NumericStatus DecomposeAndSolve(const CDenseMatrix& a, ConstVectorView b, VectorView x,
                                  SvdFallback fallback);

  Kind kind() const { return kind_; }

  // Of the last square matrix given to DecomposeForSolve.
  double determinant() const { return determinant_; }

 private:
  NumericStatus DecomposeSingular(const CDenseMatrix& a);

  Kind kind_ = Kind::None;
  double determinant_ = 0;
  LuFactors factors_;
  CDenseMatrix inverse_;  // what every kind but Lu multiplies by
};

}  // namespace qvl::cal
