#pragma once

#include "numeric/dense_matrix.h"
#include "numeric/status.h"

namespace qvl::cal {

// A symmetric matrix, of which only the lower triangle is read, becomes its orthonormal eigenvectors: column
// k belongs to eigenvalues[k]. They are not sorted.
NumericStatus SymmetricEigen(CDenseMatrix& a, VectorView eigenvalues);

// The first half of it: A = Q T Q^T with T tridiagonal, and A becomes Q. subdiagonal[i] is T[i][i - 1].
void TridiagonalizeSymmetric(CDenseMatrix& a, VectorView diagonal, VectorView subdiagonal);

// The second half: QL steps with implicit shifts turn the diagonal into the eigenvalues and Q into the
// eigenvectors. The subdiagonal is used up.
NumericStatus TridiagonalQl(VectorView diagonal, VectorView subdiagonal, CDenseMatrix& q);

}  // namespace qvl::cal
