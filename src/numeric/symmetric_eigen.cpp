#include "numeric/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

constexpr int kMaximumStepsPerValue = 30;

// Reflects the leading block so that `row` has a single element left of the diagonal, and returns that
// element. The mirror's normal u stays in the row and u / h in the matching column; h = |u|^2 / 2, or 0 for
// no reflection.
double ReflectRow(CDenseMatrix& a, int64_t row, VectorView work, double& h) {
  const VectorView u = a[row].first(row);
  const double scale = SumOfMagnitudes(u);
  h = 0;
  if (row == 1 || scale == 0)
    return u.back();

  ScaleVector(u, 1 / scale, u);
  const double squaredLength = VectorSquaredNorm(u);
  const double image = u.back() >= 0 ? -std::sqrt(squaredLength) : std::sqrt(squaredLength);
  h = squaredLength - u.back() * image;
  u.back() -= image;

  // With p = A u / h and q = p - (u . p / 2h) u, the reflected block is A - u q^T - q u^T.
  const VectorView q = work.first(row);
  const double inverse = 1 / h;
  for (int64_t j = 0; j < row; ++j) {
    a[j][row] = u[j] * inverse;
    double sum = DotProduct(a[j].first(j + 1), u);
    for (int64_t k = j + 1; k < row; ++k)
      sum += a[k][j] * u[k];
    q[j] = sum / h;
  }
  AddScaledVector(u, -DotProduct(u, q) / (2 * h), q);
  for (int64_t j = 0; j < row; ++j) {
    for (int64_t k = 0; k <= j; ++k)
      a[j][k] -= u[j] * q[k] + q[j] * u[k];
  }
  return scale * image;
}

// Applies the reflection stored in `row` to the product of the earlier ones, which fills the leading block.
void AccumulateReflection(CDenseMatrix& a, int64_t row) {
  for (int64_t j = 0; j < row; ++j) {
    double projection = 0;
    for (int64_t k = 0; k < row; ++k)
      projection += a[row][k] * a[k][j];
    for (int64_t k = 0; k < row; ++k)
      a[k][j] -= projection * a[k][row];
  }
}

// Where the block that starts at `first` ends: at a coupling too small to change its neighbours.
int64_t FindBlockEnd(ConstVectorView d, ConstVectorView e, int64_t first) {
  int64_t last = first;
  for (; last + 1 < std::ssize(d); ++last) {
    const double neighbours = std::abs(d[last]) + std::abs(d[last + 1]);
    if (std::abs(e[last]) + neighbours == neighbours)
      break;
  }
  return last;
}

// Here e[i] couples d[i] and d[i + 1], and the eigenvectors are the rows of `vectors`.
void QlStep(VectorView d, VectorView e, int64_t first, int64_t last, CDenseMatrix& vectors) {
  const double ratio = (d[first + 1] - d[first]) / (2 * e[first]);
  const double root = ratio >= 0 ? ratio + SafeHypot(ratio, 1) : ratio - SafeHypot(ratio, 1);
  double pivot = d[last] - d[first] + e[first] / root;
  double sine = 1;
  double cosine = 1;
  double correction = 0;
  for (int64_t i = last - 1; i >= first; --i) {
    const double bulge = sine * e[i];
    const double coupling = cosine * e[i];
    const double length = e[i + 1] = SafeHypot(bulge, pivot);
    d[i + 1] -= correction;
    if (length == 0) {  // The block has split by underflow.
      e[last] = 0;
      return;
    }
    const double inverse = 1 / length;
    sine = bulge * inverse;
    cosine = pivot * inverse;
    const double change = (d[i] - d[i + 1]) * sine + 2 * cosine * coupling;
    correction = sine * change;
    d[i + 1] += correction;
    pivot = cosine * change - coupling;
    RotateVectors(vectors[i + 1], vectors[i], cosine, sine);
  }
  d[first] -= correction;
  e[first] = pivot;
  e[last] = 0;
}

bool ConvergeEigenvalue(VectorView d, VectorView e, int64_t index, CDenseMatrix& vectors) {
  for (int steps = 0;; ++steps) {
    const int64_t last = FindBlockEnd(d, e, index);
    if (last == index)
      return std::isfinite(d[index]);
    if (steps == kMaximumStepsPerValue)
      return false;
    QlStep(d, e, index, last, vectors);
  }
}

}  // namespace

NumericStatus SymmetricEigen(CDenseMatrix& a, VectorView eigenvalues) {
  std::vector<double> subdiagonal(a.rows());
  TridiagonalizeSymmetric(a, eigenvalues, subdiagonal);
  return TridiagonalQl(eigenvalues, subdiagonal, a);
}

void TridiagonalizeSymmetric(CDenseMatrix& a, VectorView diagonal, VectorView subdiagonal) {
  // The part of the subdiagonal that is still to come serves as work space, and the diagonal holds each h.
  for (int64_t row = a.rows() - 1; row > 0; --row)
    subdiagonal[row] = ReflectRow(a, row, subdiagonal, diagonal[row]);

  for (int64_t row = 0; row < a.rows(); ++row) {
    if (row == 0)
      subdiagonal[row] = 0;
    else if (diagonal[row] != 0)
      AccumulateReflection(a, row);
    diagonal[row] = a[row][row];
    a[row][row] = 1;
    for (int64_t j = 0; j < row; ++j)
      a[j][row] = a[row][j] = 0;
  }
}

NumericStatus TridiagonalQl(VectorView diagonal, VectorView subdiagonal, CDenseMatrix& q) {
  const int64_t order = q.rows();
  if (order == 0)
    return NumericStatus::Done;
  const VectorView couplings = subdiagonal.first(order);
  std::shift_left(couplings.begin(), couplings.end(), 1);
  couplings.back() = 0;

  CDenseMatrix vectors;
  TransposeMatrix(q, vectors);
  bool converged = true;
  for (int64_t index = 0; index < order && converged; ++index)
    converged = ConvergeEigenvalue(diagonal.first(order), couplings, index, vectors);
  TransposeMatrix(vectors, q);
  return converged ? NumericStatus::Done : NumericStatus::NoConvergence;
}

}  // namespace qvl::cal
