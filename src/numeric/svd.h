#pragma once

#include <vector>

#include "numeric/dense_matrix.h"
#include "numeric/status.h"

// The singular value decomposition A = U W V^T of an m x n matrix, and what follows from it. U is m x n with
// orthonormal columns, V is orthogonal, and W is diagonal, n x n, with values that are not negative and not
// sorted. The values go onto W's diagonal: a W of at least n x n keeps its shape and its other elements, and
// a smaller one becomes n x n with zeros elsewhere. The other outputs are given their shape. On NoConvergence
// they hold nothing of use.

namespace qvl::cal {

// A becomes U. When m < n, n - m singular values are zero, and so are their columns of U.
NumericStatus ComputeSvd(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v);

inline NumericStatus ComputeSvdAnyShape(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v) {
  return ComputeSvd(a, w, v);
}

// Decomposes A^T, in place and without a copy. Afterwards row k of A and row k of `left` are A's right and
// left singular vectors for W[k][k].
NumericStatus ComputeSvdOfTranspose(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& left);

// For a diagonal A, which becomes U = I. W keeps the signs of A.
void SvdOfDiagonal(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v);

// V W^+ U^T. W becomes W^+: the reciprocals of its values above 1e-15, and zero for the others.
void PseudoInverseFromSvd(const CDenseMatrix& u, CDenseMatrix& w, const CDenseMatrix& v,
                          CDenseMatrix& pseudoInverse);

struct SvdFactors {
  CDenseMatrix u;
  CDenseMatrix w;
  CDenseMatrix v;
};

// The largest singular value over the smallest; written only when Done. Singular unless the smallest exceeds
// 1e-30.
NumericStatus ComputeConditionNumber(const CDenseMatrix& a, double& condition, SvdFactors* factors = nullptr);

// The same from the diagonal of a diagonal matrix: Singular when its least element is zero, and NoConvergence
// when that is tiny or negative.
NumericStatus ComputeDiagonalConditionNumber(const CDenseMatrix& a, double& condition,
                                             SvdFactors* factors = nullptr);

// The unit vector that minimises |A v|, or |v^T A| for the left one; written only when Done. A becomes U, as
// in the decompositions above.
NumericStatus ComputeNullVector(CDenseMatrix& a, VectorView v);
NumericStatus ComputeLeftNullVector(CDenseMatrix& a, VectorView v);

// Work space for repeated decompositions: once it has served matrices of a size, decompositions of that size
// or smaller allocate nothing. The results are those of the forms above.
struct SvdWorkspace {
  CDenseMatrix transposed;
  CDenseMatrix vectors;
  std::vector<double> values;
  std::vector<double> superdiagonal;
};

NumericStatus ComputeSvd(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v, SvdWorkspace& work);
NumericStatus ComputeNullVector(CDenseMatrix& a, VectorView v, SvdWorkspace& work);

}  // namespace qvl::cal
