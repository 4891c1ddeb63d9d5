#include "numeric/row_pointer_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/golub_reinsch.h"
#include "numeric/householder.h"
#include "numeric/svd.h"

namespace qvl::cal {
namespace {

constexpr double kSmallestInvertedValue = 1e-12;
constexpr int64_t kRowsPerBlock = 256;  // A block of nine columns stays in the first-level cache.

template <typename Operation>
NumericStatus UnlessAliased(bool aliased, Operation operation) {
  if (aliased)
    return NumericStatus::Refused;
  operation();
  return NumericStatus::Done;
}

// Reflections turn [A b] into [R c], with R square and triangular. R has the singular values of A, and R x =
// c has the same least-squares solution. Each block of rows is folded into the triangle so far. Returns the
// columns of [R c] as rows.
CDenseMatrix ReduceToSquare(const RowPointerMatrix& a, ConstVectorView b) {
  const int64_t unknowns = a.cols();
  CDenseMatrix columns(unknowns + 1, unknowns + std::min(a.rows(), kRowsPerBlock));
  int64_t height = 0;
  for (int64_t row = 0; row < a.rows(); height = unknowns) {
    for (; row < a.rows() && height < columns.cols(); ++row, ++height) {
      SetMatrixColumn(columns, a[row], height);
      columns[unknowns][height] = b[row];
    }
    for (int64_t i = 0; i < unknowns; ++i) {
      const VectorView lowerPart = columns[i].subspan(i, height - i);
      const HouseholderReflection reflection(lowerPart);
      for (int64_t later = i + 1; later <= unknowns; ++later)
        reflection.Apply(columns[later].subspan(i, height - i));
      std::ranges::fill(lowerPart, 0);
      lowerPart[0] = reflection.image();
    }
  }
  columns.SetMatrixSize(unknowns + 1, unknowns, Contents::Keep);
  return columns;
}

}  // namespace

NumericStatus MultiplyRowMatrices(const RowPointerMatrix& a, const RowPointerMatrix& b, RowPointerMatrix& c) {
  return UnlessAliased(&c == &a || &c == &b, [&] { MultiplyMatrices(a, b, c); });
}

NumericStatus MultiplyTransposedRowMatrices(const RowPointerMatrix& a, const RowPointerMatrix& b,
                                            RowPointerMatrix& c) {
  return UnlessAliased(&c == &a || &c == &b, [&] { TransposeMultiply(a, b, c); });
}

NumericStatus TransposeRowMatrix(const RowPointerMatrix& a, RowPointerMatrix& transposed) {
  return UnlessAliased(&transposed == &a, [&] { TransposeMatrix(a, transposed); });
}

NumericStatus MultiplyRowMatrixVector(const RowPointerMatrix& a, ConstVectorView x, VectorView y) {
  return UnlessAliased(!y.empty() && y.data() == x.data(), [&] { MultiplyMatrixVector(a, x, y); });
}

NumericStatus MultiplyTransposedRowMatrixVector(const RowPointerMatrix& a, ConstVectorView x, VectorView y) {
  return UnlessAliased(!y.empty() && y.data() == x.data(), [&] { MultiplyTransposedVector(x, a, y); });
}

NumericStatus SingularValueDecomposition(RowPointerMatrix& a, VectorView w, RowPointerMatrix& v) {
  if (a.rows() < a.cols())
    return NumericStatus::Refused;
  CDenseMatrix diagonal;
  const NumericStatus status = ComputeSvd(a, diagonal, v);
  for (int64_t i = 0; i < diagonal.rows(); ++i)
    w[i] = diagonal[i][i];
  return status;
}

NumericStatus SolveBySvd(const RowPointerMatrix& a, ConstVectorView b, VectorView x, double* condition) {
  const int64_t unknowns = a.cols();
  if (unknowns < 1 || a.rows() < unknowns)
    return NumericStatus::Refused;

  // The rows of `reduced` become the columns of U, but for the last, which is the right-hand side.
  CDenseMatrix reduced = ReduceToSquare(a, b);
  const ConstVectorView rightSide = reduced[unknowns];
  CDenseMatrix vTransposed(unknowns, unknowns);
  std::vector<double> w(unknowns);
  NumericStatus status =
      GolubReinschSvd(reduced.Elements().first(unknowns * unknowns), w, vTransposed.Elements());
  if (!std::isfinite(SumOfMagnitudes(rightSide)))
    status = NumericStatus::NoConvergence;  // A decomposes, but there is no solution to give.

  if (condition != nullptr) {
    const auto [smallest, largest] = std::ranges::minmax(w);
    *condition = smallest != 0 ? largest / smallest : std::numeric_limits<double>::max();
  }
  std::ranges::fill(x.first(unknowns), 0);
  for (int64_t i = 0; i < unknowns; ++i) {
    if (w[i] >= kSmallestInvertedValue)
      AddScaledVector(vTransposed[i], DotProduct(reduced[i], rightSide) / w[i], x);
  }
  return status;
}

}  // namespace qvl::cal
