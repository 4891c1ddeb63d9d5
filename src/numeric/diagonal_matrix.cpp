/*
 * Works on the diagonals of dense matrices, mostly by flat index: a shared walk steps through the
 * output's storage with a stride of cols + 1 and reads the operands at the same index. In that
 * walk an element's inputs are read before it is written, so an output can also be an operand. The
 * variants that zero the rest of the output run the walk first and then sweep the remaining
 * indices.
 */
#include "numeric/diagonal_matrix.h"

namespace qvl::cal {
namespace {

// The output's shape places the diagonal, and the operands are read at the same places of their storage:
// `element` gets the index into it.
template <typename Element>
void WriteDiagonal(CDenseMatrix& m, Element element) {
  const VectorView elements = m.Elements();
  ForEachDiagonalPosition(m, [&](int64_t index) { elements[index] = element(index); });
}

void ClearOffDiagonal(CDenseMatrix& m) {
  const VectorView elements = m.Elements();
  for (int64_t index = 0; index < std::ssize(elements); ++index) {
    // Keeps the positions that WriteDiagonal fills: with 3 rows and 3 columns, indices 0, 4 and 8
    // stay, while 5, at row 1 and column 2, is cleared.
    if (index % (m.cols() + 1) != 0)
      elements[index] = 0;
  }
}

}  // namespace

void AddDiagonals(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  WriteDiagonal(c, [&](int64_t i) { return a.Elements()[i] + b.Elements()[i]; });
}

void SubtractDiagonals(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  WriteDiagonal(c, [&](int64_t i) { return a.Elements()[i] - b.Elements()[i]; });
}

void MultiplyDiagonals(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  WriteDiagonal(c, [&](int64_t i) { return a.Elements()[i] * b.Elements()[i]; });
}

void ScaleDiagonal(const CDenseMatrix& a, double factor, CDenseMatrix& c) {
  WriteDiagonal(c, [&](int64_t i) { return factor * a.Elements()[i]; });
}

// Row i of a and column i of b hold no diagonal element but (i, i), so storing c[i][i] disturbs no
// later sum even when c is an operand.
void ProductDiagonal(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  for (int64_t i = 0; i < c.DiagonalLength(); ++i) {
    double sum = 0;
    for (int64_t k = 0; k < a.cols(); ++k)
      sum += a[i][k] * b[k][i];
    c[i][i] = sum;
  }
}

NumericStatus InvertDiagonal(const CDenseMatrix& d, CDenseMatrix& inverse) {
  bool singular = false;
  WriteDiagonal(inverse, [&](int64_t i) {
    const double value = d.Elements()[i];
    // Only an exact zero sets the flag, and the walk goes on: diag(2, 0, 4) gives diag(0.5, 0,
    // 0.25) and Singular.
    singular |= value == 0;
    return value == 0 ? 0 : 1 / value;
  });
  return singular ? NumericStatus::Singular : NumericStatus::Done;
}

void SetDiagonalSum(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  AddDiagonals(a, b, c);
  ClearOffDiagonal(c);
}

void SetDiagonalDifference(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  SubtractDiagonals(a, b, c);
  ClearOffDiagonal(c);
}

void SetDiagonalProduct(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  MultiplyDiagonals(a, b, c);
  ClearOffDiagonal(c);
}

void AddDiagonalToCopy(const CDenseMatrix& a, const CDenseMatrix& d, CDenseMatrix& c) {
  // This overwrites c before d is read, so if c were d, the diagonal would come out as 2 a[i][i].
  c = a;
  AddDiagonals(c, d, c);
}

void SubtractDiagonalFromCopy(const CDenseMatrix& a, const CDenseMatrix& d, CDenseMatrix& c) {
  c = a;
  SubtractDiagonals(c, d, c);
}

void ScaleColumnsByDiagonal(const CDenseMatrix& a, const CDenseMatrix& d, CDenseMatrix& c) {
  for (int64_t column = 0; column < c.cols(); ++column) {
    // Read before the column is written, since c may be d; the later factors lie in columns not
    // yet touched.
    const double factor = d[column][column];
    for (int64_t index = column; index < std::ssize(c.Elements()); index += c.cols())
      c.Elements()[index] = factor * a.Elements()[index];
  }
}

void ScaleRowsByDiagonal(const CDenseMatrix& d, const CDenseMatrix& b, CDenseMatrix& c) {
  for (int64_t row = 0; row < c.rows(); ++row)
    ScaleVector(b.Elements().subspan(row * c.cols(), c.cols()), d[row][row], c[row]);
}

// The length of y sets the count, so d and x must reach at least that far.
void MultiplyDiagonalVector(const CDenseMatrix& d, ConstVectorView x, VectorView y) {
  for (int64_t i = 0; i < std::ssize(y); ++i)
    y[i] = d[i][i] * x[i];
}

double DiagonalDeterminant(const CDenseMatrix& d) {
  double product = 1;
  ForEachDiagonalPosition(d, [&](int64_t index) { product *= d.Elements()[index]; });
  return product;
}

}  // namespace qvl::cal
