/*
 * Sizes, fills, copies, transposes and multiplies dense matrices whose elements lie row after row.
 * Transposes and matrix products size their result themselves, while functions that write into a
 * vector view need one that is long enough already. The products of two matrices go through
 * FormProduct, which hands them a zeroed target and lets the result be one of the operands. They
 * build each result from whole rows, so elements are visited in the order they are stored.
 */
#include "numeric/dense_matrix.h"

#include <cmath>
#include <limits>
#include <utility>

namespace qvl::cal {
namespace {

// A count that overflows becomes one that cannot be allocated.
int64_t ElementCount(int64_t rows, int64_t cols) {
  // Dividing first finds the overflow without causing it, and the test of `cols` keeps a zero out
  // of the division. With 2^40 rows and 2^30 columns the limit is 2^33 - 1 rows, so the maximum is
  // returned.
  return cols > 0 && rows > std::numeric_limits<int64_t>::max() / cols ? std::numeric_limits<int64_t>::max()
                                                                       : rows * cols;
}

// Lets `accumulate` add a product into a zero matrix: the output itself, unless that is an operand.
template <typename Accumulate>
void FormProduct(const CDenseMatrix& a, const CDenseMatrix& b, int64_t rows, CDenseMatrix& product,
                 Accumulate accumulate) {
  // Resizing or clearing the output would destroy an operand that is still to be read, so the
  // result is built apart and moved in at the end.
  if (&product == &a || &product == &b) {
    CDenseMatrix temporary(rows, b.cols());
    accumulate(temporary);
    product = std::move(temporary);
  } else {
    product.SetMatrixSize(rows, b.cols());
    FillMatrix(product, 0);
    accumulate(product);
  }
}

}  // namespace

CDenseMatrix::CDenseMatrix(int64_t rows, int64_t cols, double value) {
  SetMatrixSize(rows, cols);
  FillMatrix(*this, value);
}

CDenseMatrix::CDenseMatrix(ConstVectorView rowMajor, int64_t rows, int64_t cols) {
  SetMatrixSize(rows, cols);
  // `rowMajor` must hold at least rows * cols values; further ones are ignored.
  std::ranges::copy(rowMajor.first(Elements().size()), Elements().begin());
}

CDenseMatrix CDenseMatrix::Identity(int64_t order) {
  CDenseMatrix identity(order, order);
  SetIdentity(identity);
  return identity;
}

void CDenseMatrix::SetMatrixSize(int64_t rows, int64_t cols, Contents contents) {
  // With another column count each element belongs at another place, so the rows are copied one by
  // one. Keeping 1 2 3 / 4 5 6 in a 2 x 2 matrix gives 1 2 / 4 5, where a mere resize would leave
  // 1 2 / 3 4. With the same column count the rows already lie where they should.
  if (contents == Contents::Keep && cols != cols_) {
    CDenseMatrix reshaped(rows, cols);
    for (int64_t row = 0; row < std::min(rows, rows_); ++row)
      SetMatrixRow(reshaped, (*this)[row].first(std::min(cols, cols_)), row);
    *this = std::move(reshaped);
    return;
  }
  elements_.SetTableCount(ElementCount(rows, cols), contents);
  rows_ = rows;
  cols_ = cols;
}

void FillMatrix(CDenseMatrix& m, double value) { std::ranges::fill(m.Elements(), value); }

void SetIdentity(CDenseMatrix& m) {
  FillMatrix(m, 0);
  ForEachDiagonalPosition(m, [&](int64_t index) { m.Elements()[index] = 1; });
}

void GetMatrixRow(const CDenseMatrix& m, int64_t row, VectorView values) {
  std::ranges::copy(m[row], values.begin());
}

void SetMatrixRow(CDenseMatrix& m, ConstVectorView values, int64_t row) {
  std::ranges::copy(values, m[row].begin());
}

void GetMatrixColumn(const CDenseMatrix& m, int64_t column, VectorView values) {
  for (int64_t row = 0; row < m.rows(); ++row)
    values[row] = m[row][column];
}

void SetMatrixColumn(CDenseMatrix& m, ConstVectorView values, int64_t column) {
  for (int64_t row = 0; row < std::ssize(values); ++row)
    m[row][column] = values[row];
}

void SetMatrixColumnFromArray(CDenseMatrix& m, const double* values, int64_t column) {
  SetMatrixColumn(m, {values, values + m.rows()}, column);
}

void SwapMatrixRows(CDenseMatrix& m, int64_t row1, int64_t row2) {
  if (row1 != row2)
    std::ranges::swap_ranges(m[row1], m[row2]);
}

// Returns the element now at the first position, which is the one that came from the second.
double SwapMatrixElements(CDenseMatrix& m, int64_t row1, int64_t column1, int64_t row2, int64_t column2) {
  std::swap(m[row1][column1], m[row2][column2]);
  return m[row1][column1];
}

void TransposeMatrix(const CDenseMatrix& a, CDenseMatrix& transposed) {
  // The copy is another object, so this calls itself only once.
  if (&transposed == &a)
    return TransposeMatrix(CDenseMatrix(a), transposed);
  transposed.SetMatrixSize(a.cols(), a.rows());
  for (int64_t row = 0; row < a.rows(); ++row)
    SetMatrixColumn(transposed, a[row], row);
}

void MultiplyMatrices(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product) {
  FormProduct(a, b, a.rows(), product, [&](CDenseMatrix& c) {
    for (int64_t i = 0; i < c.rows(); ++i)
      MultiplyTransposedVector(a[i], b, c[i]);
  });
}

// Adds up the products of row k of `a` and row k of `b`, so the transpose is never formed. The
// sums rely on the target starting at zero.
void TransposeMultiply(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product) {
  FormProduct(a, b, a.cols(), product, [&](CDenseMatrix& c) {
    for (int64_t k = 0; k < a.rows(); ++k) {
      for (int64_t i = 0; i < c.rows(); ++i)
        AddScaledVector(b[k], a[k][i], c[i]);
    }
  });
}

// For products known to be symmetric: row i is computed from the diagonal on, then copied into
// column i. The rows must go upwards, because the part of row i left of the diagonal comes from
// the columns copied before it.
void MultiplySymmetricProduct(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product) {
  FormProduct(a, b, a.rows(), product, [&](CDenseMatrix& c) {
    for (int64_t i = 0; i < c.rows(); ++i) {
      for (int64_t k = 0; k < a.cols(); ++k)
        AddScaledVector(b[k].subspan(i), a[i][k], c[i].subspan(i));
      SetMatrixColumn(c, c[i], i);
    }
  });
}

// Takes the last row of `a` as 0 ... 0 1 without reading it, so the last row of the product is
// that of `b`.
void MultiplyAffine(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& product) {
  FormProduct(a, b, a.rows(), product, [&](CDenseMatrix& c) {
    const int64_t last = c.rows() - 1;
    for (int64_t i = 0; i < last; ++i)
      MultiplyTransposedVector(a[i], b, c[i]);
    SetMatrixRow(c, b[b.rows() - 1], last);
  });
}

void OuterProduct(ConstVectorView a, ConstVectorView b, CDenseMatrix& product) {
  product.SetMatrixSize(std::ssize(a), std::ssize(b));
  for (int64_t row = 0; row < product.rows(); ++row)
    ScaleVector(b, a[row], product[row]);
}

void MultiplyMatrixVector(const CDenseMatrix& a, ConstVectorView x, VectorView y) {
  // Elements of `y` beyond the rows of `a` become zero.
  std::ranges::fill(y.subspan(a.rows()), 0);
  for (int64_t row = 0; row < a.rows(); ++row)
    y[row] = DotProduct(a[row], x);
}

// Clears `y` before it reads `x`, so the two must not overlap.
void MultiplyTransposedVector(ConstVectorView x, const CDenseMatrix& a, VectorView y) {
  std::ranges::fill(y, 0);
  for (int64_t row = 0; row < a.rows(); ++row)
    AddScaledVector(a[row], x[row], y);
}

double FrobeniusNorm(const CDenseMatrix& m) { return std::sqrt(VectorSquaredNorm(m.Elements())); }

void PoseToHomogeneousMatrix(const RigidPose& pose, CDenseMatrix& m) {
  m.SetMatrixSize(4, 4);
  std::ranges::copy(PoseToMatrix4x4(pose), m.Elements().begin());
}

// Reads the first twelve elements, which are the upper three rows of a 4 x 4 matrix; the last row
// is ignored.
RigidPose PoseFromHomogeneousMatrix(const CDenseMatrix& m) {
  return PoseFromMatrix3x4(m.Elements().first<12>(), /*orthonormalize=*/true);
}

}  // namespace qvl::cal
