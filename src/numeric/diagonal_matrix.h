#pragma once

#include "numeric/dense_matrix.h"
#include "numeric/status.h"

// Kernels on the elements (i, i) of dense matrices. An operand called `d` is taken to be diagonal: its other
// elements are not read. Outputs must already have their shape, and may be operands unless noted. The other
// operands are read at the output's places in storage, so they should have its shape.

namespace qvl::cal {

// These write the diagonal of c and leave the rest of it alone.
void AddDiagonals(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);
void SubtractDiagonals(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);
void MultiplyDiagonals(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);
void ScaleDiagonal(const CDenseMatrix& a, double factor, CDenseMatrix& c);

// The diagonal of the full product A B.
void ProductDiagonal(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);

// Reciprocals; a zero stays zero and makes the result Singular.
NumericStatus InvertDiagonal(const CDenseMatrix& d, CDenseMatrix& inverse);

// These also set the rest of c to zero.
void SetDiagonalSum(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);
void SetDiagonalDifference(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);
void SetDiagonalProduct(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c);

// C = A + D and C = A - D, in the shape of A. C must not be D.
void AddDiagonalToCopy(const CDenseMatrix& a, const CDenseMatrix& d, CDenseMatrix& c);
void SubtractDiagonalFromCopy(const CDenseMatrix& a, const CDenseMatrix& d, CDenseMatrix& c);

// C = A D, C = D B and y = D x.
void ScaleColumnsByDiagonal(const CDenseMatrix& a, const CDenseMatrix& d, CDenseMatrix& c);
void ScaleRowsByDiagonal(const CDenseMatrix& d, const CDenseMatrix& b, CDenseMatrix& c);
void MultiplyDiagonalVector(const CDenseMatrix& d, ConstVectorView x, VectorView y);

// The product of the diagonal.
double DiagonalDeterminant(const CDenseMatrix& d);

}  // namespace qvl::cal
