#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/table.h"
#include "numeric/pose.h"
#include "numeric/vector.h"

namespace qvl::cal {

// A row-major matrix of doubles in one block: m[i][j] is an element, m[i] a row. Indices are not checked.
class CDenseMatrix {
 public:
  CDenseMatrix() = default;
  CDenseMatrix(int64_t rows, int64_t cols, double value = 0);
  CDenseMatrix(ConstVectorView rowMajor, int64_t rows, int64_t cols);

  static CDenseMatrix Identity(int64_t order);

  int64_t rows() const { return rows_; }
  int64_t cols() const { return cols_; }
  int64_t DiagonalLength() const { return std::min(rows_, cols_); }

  VectorView operator[](int64_t row) { return Elements().subspan(row * cols_, cols_); }
  ConstVectorView operator[](int64_t row) const { return Elements().subspan(row * cols_, cols_); }

  // All rows as one vector, for the kernels of vector.h.
  VectorView Elements() { return elements_; }
  ConstVectorView Elements() const { return elements_; }

  // With Keep, the block that both shapes share keeps its values; no other element is set. A smaller
  // shape reuses the storage.
  void SetMatrixSize(int64_t rows, int64_t cols, Contents contents = Contents::Discard);

 private:
  CTable1D<double> elements_;
  int64_t rows_ = 0;
  int64_t cols_ = 0;
};

// The diagonal positions of a matrix: the flat indices 0, cols + 1, 2 (cols + 1), ... below its element
// count. For a square matrix they are the elements (i, i); a matrix that is taller than wide has more of them
// as soon as the stride wraps into its later rows.
template <typename Visit>
void ForEachDiagonalPosition(const CDenseMatrix& m, Visit visit) {
  const int64_t count = std::ssize(m.Elements());
  for (int64_t index = 0; index < count; index += m.cols() + 1)
    visit(index);
}

// The functions below give an output matrix its shape, and it may be one of the operands. An output vector
// must already have its length. The operands' shapes must fit each other: they are not compared.

// ---- Filling, rows and columns

void FillMatrix(CDenseMatrix& m, double value);
void SetIdentity(CDenseMatrix& m);

void GetMatrixRow(const CDenseMatrix& m, int64_t row, VectorView values);
void SetMatrixRow(CDenseMatrix& m, ConstVectorView values, int64_t row);
void GetMatrixColumn(const CDenseMatrix& m, int64_t column, VectorView values);
void SetMatrixColumn(CDenseMatrix& m, ConstVectorView values, int64_t column);
void SetMatrixColumnFromArray(CDenseMatrix& m, const double* values, int64_t column);

void SwapMatrixRows(CDenseMatrix& m, int64_t row1, int64_t row2);

// Returns the value that ends up at the first position.
double SwapMatrixElements(CDenseMatrix& m, int64_t row1, int64_t column1, int64_t row2, int64_t column2);

// ---- Products

void TransposeMatrix(const CDenseMatrix& a, CDenseMatrix& transposed);

// A B
void MultiplyMatrices(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product);

// A^T B
void TransposeMultiply(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product);

// A B where that is known to be symmetric: one triangle is computed and mirrored.
void MultiplySymmetricProduct(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product);

// A B, taking the last row of A to be (0, ..., 0, 1).
void MultiplyAffine(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product);

// a b^T
void OuterProduct(ConstVectorView a, ConstVectorView b, CDenseMatrix& product);

// y = A x and y = A^T x. In both, y must not be x.
void MultiplyMatrixVector(const CDenseMatrix& a, ConstVectorView x, VectorView y);
void MultiplyTransposedVector(ConstVectorView x, const CDenseMatrix& a, VectorView y);

double FrobeniusNorm(const CDenseMatrix& m);

// ---- Poses as 4 x 4 matrices [R t; 0 0 0 1]

void PoseToHomogeneousMatrix(const RigidPose& pose, CDenseMatrix& m);

// The rotation is orthonormalised if it needs it.
RigidPose PoseFromHomogeneousMatrix(const CDenseMatrix& m);

}  // namespace qvl::cal
