#include "numeric/lu.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "numeric/diagonal_matrix.h"

namespace qvl::cal {
namespace {

// Stands in for a zero pivot, so that even unfinished factors give finite numbers.
constexpr double kTinyPivot = 1e-20;

// The reciprocal of each row's largest magnitude; false for a zero row.
bool WeighRows(const CDenseMatrix& a, std::vector<double>& weights) {
  for (int64_t row = 0; row < a.rows(); ++row) {
    double largest = 0;
    for (const double element : a[row])
      largest = std::max(largest, std::abs(element));
    if (largest == 0)
      return false;
    weights[row] = 1 / largest;
  }
  return true;
}

// Subtracts from a column what the earlier columns account for, summed first.
void ReduceColumn(CDenseMatrix& lu, int64_t column) {
  for (int64_t row = 0; row < lu.rows(); ++row) {
    double sum = 0;
    for (int64_t k = 0; k < std::min(row, column); ++k)
      sum += lu[row][k] * lu[k][column];
    lu[row][column] -= sum;
  }
}

// The later row wins a tie.
int64_t FindPivotRow(const CDenseMatrix& lu, ConstVectorView weights, int64_t column) {
  int64_t pivotRow = column;
  double largest = 0;
  for (int64_t row = column; row < lu.rows(); ++row) {
    if (const double size = weights[row] * std::abs(lu[row][column]); size >= largest) {
      largest = size;
      pivotRow = row;
    }
  }
  return pivotRow;
}

bool Factorize(LuFactors& factors, std::vector<double>& weights) {
  CDenseMatrix& lu = factors.lu;
  const int64_t order = lu.rows();
  if (order == 1)
    return std::abs(lu[0][0]) >= kTinyPivot;

  for (int64_t column = 0; column < order; ++column) {
    ReduceColumn(lu, column);
    const int64_t pivotRow = factors.pivots[column] = FindPivotRow(lu, weights, column);
    if (pivotRow != column) {
      SwapMatrixRows(lu, pivotRow, column);
      weights[pivotRow] = weights[column];
      factors.parity = -factors.parity;
    }
    // A zero pivot ends the factorisation after its own column.
    const bool zeroPivot = lu[column][column] == 0;
    if (zeroPivot)
      lu[column][column] = kTinyPivot;
    // Below a pivot so small that its reciprocal is infinite, only a division keeps the factor finite.
    const double pivot = lu[column][column];
    const double reciprocal = 1 / pivot;
    for (int64_t row = column + 1; row < order; ++row)
      lu[row][column] = std::isfinite(reciprocal) ? lu[row][column] * reciprocal : lu[row][column] / pivot;
    if (zeroPivot)
      return false;
  }
  return true;
}

}  // namespace

// A zero row is found before anything is written but the parity.
NumericStatus LuDecompose(const CDenseMatrix& a, LuFactors& factors) {
  factors.parity = 1;
  std::vector<double> weights(a.rows());
  factors.singular = a.rows() > 1 && !WeighRows(a, weights);
  if (factors.singular)
    return NumericStatus::Singular;
  factors.lu = a;
  factors.pivots.SetTableCount(a.rows(), Contents::Discard);
  std::iota(factors.pivots.begin(), factors.pivots.end(), 0);
  factors.singular = !Factorize(factors, weights);
  return factors.singular ? NumericStatus::Singular : NumericStatus::Done;
}

void LuBackSubstituteVector(const LuFactors& factors, ConstVectorView b, VectorView x) {
  const CDenseMatrix& lu = factors.lu;
  if (x.data() != b.data())
    std::ranges::copy(b.first(lu.rows()), x.begin());
  // The sums start at the first value that is not zero, which skips most of each column of an identity.
  int64_t first = -1;
  for (int64_t i = 0; i < lu.rows(); ++i) {
    std::swap(x[i], x[factors.pivots[i]]);
    if (first >= 0)
      x[i] -= DotProduct(lu[i].subspan(first, i - first), x.subspan(first));
    else if (x[i] != 0)
      first = i;
  }
  for (int64_t i = lu.rows() - 1; i >= 0; --i)
    x[i] = (x[i] - DotProduct(lu[i].subspan(i + 1), x.subspan(i + 1))) / lu[i][i];
}

void LuBackSubstituteMatrix(const LuFactors& factors, const CDenseMatrix& b, CDenseMatrix& x) {
  x = b;
  std::vector<double> values(x.rows());
  for (int64_t column = 0; column < x.cols(); ++column) {
    GetMatrixColumn(x, column, values);
    LuBackSubstituteVector(factors, values, values);
    SetMatrixColumn(x, values, column);
  }
}

void InvertFromLu(const LuFactors& factors, CDenseMatrix& inverse) {
  LuBackSubstituteMatrix(factors, CDenseMatrix::Identity(factors.lu.rows()), inverse);
}

double DeterminantFromLu(const LuFactors& factors) {
  return static_cast<double>(factors.parity) * DiagonalDeterminant(factors.lu);
}

double ComputeDeterminant(const CDenseMatrix& a, LuFactors* factors) {
  if (factors != nullptr)
    LuDecompose(a, *factors);
  const ConstVectorView m = a.Elements();
  switch (a.rows()) {
    case 1: return m[0];
    case 2: return m[3] * m[0] - m[1] * m[2];
    case 3: return Determinant3x3({m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]});
    default: break;
  }
  if (factors != nullptr)
    return factors->singular ? 0 : DeterminantFromLu(*factors);
  LuFactors ownFactors;
  return ComputeDeterminant(a, &ownFactors);
}

NumericStatus CholeskyDecompose(const CDenseMatrix& a, CDenseMatrix& lower) {
  lower = a;
  for (int64_t i = 0; i < lower.rows(); ++i) {
    const ConstVectorView known = lower[i].first(i);
    const double square = lower[i][i] - VectorSquaredNorm(known);
    if (!(square > 0))
      return NumericStatus::NotPositiveDefinite;
    lower[i][i] = std::sqrt(square);
    for (int64_t j = i + 1; j < lower.rows(); ++j)
      lower[j][i] = (lower[i][j] - DotProduct(known, lower[j])) / lower[i][i];
  }
  for (int64_t i = 0; i < lower.rows(); ++i)
    std::ranges::fill(lower[i].subspan(i + 1), 0);
  return NumericStatus::Done;
}

}  // namespace qvl::cal
