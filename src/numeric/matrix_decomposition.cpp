#include "numeric/matrix_decomposition.h"

#include "numeric/diagonal_matrix.h"
#include "numeric/svd.h"

namespace qvl::cal {

NumericStatus CMatrixDecomposition::DecomposeForSolve(const CDenseMatrix& a, SvdFallback fallback) {
  if (a.rows() != a.cols()) {
    const NumericStatus status = ComputePseudoInverse(a, inverse_, fallback);
    if (HasResult(status, fallback))
      kind_ = Kind::Rectangular;
    return status;
  }

  determinant_ = ComputeDeterminant(a, &factors_);
  if (determinant_ != 0 && !factors_.singular) {
    kind_ = Kind::Lu;
    return NumericStatus::Done;
  }
  if (kind_ == Kind::Lu)
    kind_ = Kind::None;  // The factors of the previous matrix are gone.
  return fallback == SvdFallback::Allowed ? DecomposeSingular(a) : NumericStatus::Singular;
}

NumericStatus CMatrixDecomposition::DecomposeSingular(const CDenseMatrix& a) {
  SvdFactors svd{.u = a};
  if (ComputeSvd(svd.u, svd.w, svd.v) != NumericStatus::Done)
    return NumericStatus::NoConvergence;
  PseudoInverseFromSvd(svd.u, svd.w, svd.v, inverse_);
  kind_ = Kind::Inverse;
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
  if (HasResult(status, fallback))
    ApplyDecompositionToMatrix(b, x);
  return status;
}

NumericStatus CMatrixDecomposition::DecomposeAndSolve(const CDenseMatrix& a, ConstVectorView b, VectorView x,
                                                      SvdFallback fallback) {
  const NumericStatus status = DecomposeForSolve(a, fallback);
  if (HasResult(status, fallback))
    SolveWithDecomposition(b, x);
  return status;
}

}  // namespace qvl::cal
