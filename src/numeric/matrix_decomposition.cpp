#include "numeric/matrix_decomposition.h"

#include "numeric/diagonal_matrix.h"
#include "numeric/svd.h"

namespace qvl::cal {
namespace {

// Only a singular matrix without the fall-back leaves nothing to apply; a rectangular decomposition that
// did not converge is applied with what it left.
bool Applies(NumericStatus status, SvdFallback fallback) {
  return status != NumericStatus::Singular || fallback == SvdFallback::Allowed;
}

}  // namespace

NumericStatus CMatrixDecomposition::DecomposeForSolve(const CDenseMatrix& a, SvdFallback fallback) {
  if (a.rows() != a.cols()) {
    kind_ = Kind::Rectangular;
    return ComputePseudoInverse(a, inverse_, fallback);
  }

  // The closed forms of orders 2 and 3 can leave rounding where the factorisation met an exact zero, as for
  // two equal rows; its factors would then solve with the stand-in pivot. One element is its own factor,
  // however small.
  determinant_ = ComputeDeterminant(a, &factors_);
  if (determinant_ != 0 && (a.rows() == 1 || !factors_.singular)) {
    kind_ = Kind::Lu;
    return NumericStatus::Done;
  }
  return fallback == SvdFallback::Allowed ? DecomposeSingular(a) : NumericStatus::Singular;
}

// Whether the decomposition converged is not asked: the status says that the matrix is singular either way.
NumericStatus CMatrixDecomposition::DecomposeSingular(const CDenseMatrix& a) {
  kind_ = Kind::Inverse;
  SvdFactors svd{.u = a};
  ComputeSvd(svd.u, svd.w, svd.v);
  PseudoInverseFromSvd(svd.u, svd.w, svd.v, inverse_);
  return NumericStatus::Singular;
}

NumericStatus CMatrixDecomposition::DecomposeDiagonalForSolve(const CDenseMatrix& a) {
  kind_ = Kind::Diagonal;
  inverse_.SetMatrixSize(a.rows(), a.rows());
  FillMatrix(inverse_, 0);
  return InvertDiagonal(a, inverse_);
}

void CMatrixDecomposition::DecomposeOrthogonalForSolve(const CDenseMatrix& a) {
  kind_ = Kind::Inverse;
  InvertOrthogonal(a, inverse_);
}

void CMatrixDecomposition::ApplyDecompositionToMatrix(const CDenseMatrix& b, CDenseMatrix& x) const {
  switch (kind_) {
    case Kind::None: break;
    case Kind::Lu: LuBackSubstituteMatrix(factors_, b, x); break;
    case Kind::Inverse:
    case Kind::Rectangular: MultiplyMatrices(inverse_, b, x); break;
    case Kind::Diagonal:
      x = b;
      ScaleRowsByDiagonal(inverse_, x, x);
      break;
  }
}

void CMatrixDecomposition::SolveWithDecomposition(ConstVectorView b, VectorView x) const {
  switch (kind_) {
    case Kind::None: break;
    case Kind::Lu: LuBackSubstituteVector(factors_, b, x); break;
    case Kind::Inverse:
    case Kind::Rectangular: MultiplyMatrixVector(inverse_, b, x); break;
    case Kind::Diagonal: MultiplyDiagonalVector(inverse_, b, x); break;
  }
}

NumericStatus CMatrixDecomposition::DecomposeAndApplyToMatrix(const CDenseMatrix& a, const CDenseMatrix& b,
                                                              CDenseMatrix& x, SvdFallback fallback) {
  const NumericStatus status = DecomposeForSolve(a, fallback);
  if (Applies(status, fallback))
    ApplyDecompositionToMatrix(b, x);
  return status;
}

NumericStatus CMatrixDecomposition::DecomposeAndSolve(const CDenseMatrix& a, ConstVectorView b, VectorView x,
                                                      SvdFallback fallback) {
  const NumericStatus status = DecomposeForSolve(a, fallback);
  if (Applies(status, fallback))
    SolveWithDecomposition(b, x);
  return status;
}

}  // namespace qvl::cal
