#pragma once

#include "numeric/dense_matrix.h"
#include "numeric/status.h"

// The linear least-squares systems of the models' first estimates: many rows, few columns.

namespace qvl::cal {

// a[i] gives row i, and the rows lie in one block.
using RowPointerMatrix = CDenseMatrix;

// A B, A^T B, A^T, A x and A^T x. Each is Refused, and writes nothing, when its output is one of its inputs.
NumericStatus MultiplyRowMatrices(const RowPointerMatrix& a, const RowPointerMatrix& b, RowPointerMatrix& c);
NumericStatus MultiplyTransposedRowMatrices(const RowPointerMatrix& a, const RowPointerMatrix& b,
                                            RowPointerMatrix& c);
NumericStatus TransposeRowMatrix(const RowPointerMatrix& a, RowPointerMatrix& transposed);
NumericStatus MultiplyRowMatrixVector(const RowPointerMatrix& a, ConstVectorView x, VectorView y);
NumericStatus MultiplyTransposedRowMatrixVector(const RowPointerMatrix& a, ConstVectorView x, VectorView y);

// ComputeSvd with the singular values in a vector. Refused, with nothing written, for fewer rows than
// columns.
NumericStatus SingularValueDecomposition(RowPointerMatrix& a, VectorView w, RowPointerMatrix& v);

// The x of least norm that minimises |A x - b|, with singular values below 1e-12 taken as zero. `condition`
// receives the largest singular value over the smallest, or the largest double when that is zero.
//
// Anything but Done is a failure: Refused, with nothing written, for fewer rows than columns or no columns;
// NoConvergence for a system that is not finite or a decomposition that does not settle, with x and the
// condition written from what it left, which means nothing. It reads A once, and its memory does not grow
// with the number of rows.
NumericStatus SolveBySvd(const RowPointerMatrix& a, ConstVectorView b, VectorView x,
                         double* condition = nullptr);

}  // namespace qvl::cal
