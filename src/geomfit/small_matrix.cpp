/*
 * Supplies the linear algebra for fitting a conic as a small eigenproblem. Eigenvalues of a 3 x 3
 * block come from its characteristic cubic in closed form, and Newton's steps on the same cubic
 * can sharpen the least one. The eigenvector functions then subtract an eigenvalue from the
 * diagonal, which overwrites their matrix, and solve two rows of the singular system. Inversion,
 * the condition test and the constraint product stand apart from that path.
 */
#include "geomfit/small_matrix.h"

#include <algorithm>
#include <cmath>

#include "numeric/svd.h"

namespace qvl::cal::geomfit {
namespace {

constexpr double kSmallestPivot = 1e-19;
constexpr double kLargestCondition = 1e10;

// The closed form works with eight-digit values of 1/3, 2 pi / 3 and 4 pi / 3, and with these.
constexpr double kThird = 0.33333333;
constexpr double kThirdOfATurn = 2.0943950814492442;
constexpr double kTwoThirdsOfATurn = 4.1887901628984885;
constexpr double kNinth = 0.1111111111111111;
constexpr double kFiftyFourth = 0.018518518518518517;
constexpr double kCubeRootPower = 0.3333333333333333;

// x^3 + a x^2 + b x + c
struct MonicCubic {
  double a = 0;
  double b = 0;
  double c = 0;

  double Value(double x) const { return ((x + a) * x + b) * x + c; }
  double Slope(double x) const { return (3 * x + 2 * a) * x + b; }
};

// The coefficients are minus the trace, the sum of the principal 2 x 2 minors, and minus the
// determinant. A diagonal of 1, 2, 3 gives a = -6, b = 11, c = -6.
MonicCubic CharacteristicPolynomial(const CDenseMatrix& m) {
  const auto e = [&m](int i, int j) { return m[i][j]; };
  return {-(e(0, 0) + e(1, 1) + e(2, 2)),
          e(0, 0) * e(1, 1) + e(1, 1) * e(2, 2) + e(0, 0) * e(2, 2) - e(1, 2) * e(2, 1) - e(1, 0) * e(0, 1) -
              e(2, 0) * e(0, 2),
          (e(0, 1) * e(2, 2) - e(0, 2) * e(2, 1)) * e(1, 0) +
              (e(1, 2) * e(2, 1) - e(1, 1) * e(2, 2)) * e(0, 0) +
              (e(0, 2) * e(1, 1) - e(0, 1) * e(1, 2)) * e(2, 0)};
}

double SignedCubeRoot(double value) {
  // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken off
  // and put back.
  return std::copysign(std::pow(std::abs(value), kCubeRootPower), value);
}

void ShiftDiagonal(CDenseMatrix& m, double eigenvalue) {
  for (int64_t i = 0; i < m.rows(); ++i)
    m[i][i] -= eigenvalue;
}

// Solves rows 1 and 2 of M v = 0 for v = (v0, v1, 1).
std::array<double, 3> BackSubstitute(const CDenseMatrix& m) {
  // Row 1 gives v1 in terms of v0, and putting that into row 2 leaves v0 alone. Row 0 is not read:
  // with M singular and the other two rows independent, it holds by itself. Both m[1][1] and the
  // divisor here must be nonzero.
  const double v0 = (m[2][1] * m[1][2] / m[1][1] - m[2][2]) / (m[2][0] - m[2][1] * m[1][0] / m[1][1]);
  return {v0, -(v0 * m[1][0] + m[1][2]) / m[1][1], 1};
}

}  // namespace

void ProductABt(const CDenseMatrix& a, const CDenseMatrix& b, CDenseMatrix& c) {
  CDenseMatrix transposed;
  TransposeMatrix(b, transposed);
  MultiplyMatrices(a, transposed, c);
}

bool InvertGaussJordan(const CDenseMatrix& a, CDenseMatrix& inverse) {
  const int64_t order = a.rows();
  CDenseMatrix augmented(order, 2 * order);
  for (int64_t row = 0; row < order; ++row) {
    SetMatrixRow(augmented, a[row], row);
    augmented[row][order + row] = 1;
  }

  for (int64_t column = 0; column < order; ++column) {
    int64_t pivotRow = column;
    for (int64_t row = column + 1; row < order; ++row) {
      if (std::abs(augmented[row][column]) > std::abs(augmented[pivotRow][column]))
        pivotRow = row;
    }
    const double pivot = augmented[pivotRow][column];
    // Written as a negation so that a NaN pivot fails as well.
    if (!(std::abs(pivot) >= kSmallestPivot))
      return false;
    SwapMatrixRows(augmented, pivotRow, column);
    for (double& element : augmented[column])
      element /= pivot;
    for (int64_t row = 0; row < order; ++row) {
      if (row != column)
        AddScaledVector(augmented[column], -augmented[row][column], augmented[row]);
    }
  }

  // The output is first touched here, after the last read of A and the last way to fail. That is
  // what lets the two be the same matrix.
  inverse.SetMatrixSize(order, order);
  for (int64_t row = 0; row < order; ++row)
    SetMatrixRow(inverse, augmented[row].last(order), row);
  return true;
}

bool IsWellConditioned(const CDenseMatrix& m) {
  double condition = 0;
  return ComputeConditionNumber(m, condition) == NumericStatus::Done && condition <= kLargestCondition;
}

void ApplyEllipseConstraint(CDenseMatrix& m) {
  // K pairs A with C by -2 and keeps B, so row 0 becomes -2 times row 2 and the reverse, row 1
  // stays, and the rows of the other three coefficients vanish.
  SwapMatrixRows(m, 0, 2);
  ScaleVector(m[0], -2, m[0]);
  ScaleVector(m[2], -2, m[2]);
  std::ranges::fill(m.Elements().subspan(3 * m.cols()), 0);
}

// Cardano's formula for one real root, and Viete's for three.
CubicRoots CubicEigenvalues(const CDenseMatrix& m) {
  const auto [a, b, c] = CharacteristicPolynomial(m);
  const double q = (3 * b - a * a) * kNinth;
  const double r = (9 * a * b - 27 * c - 2 * a * a * a) * kFiftyFourth;
  const double discriminant = r * r + q * q * q;
  const double shift = a * kThird;
  if (discriminant > 0)
    return {SignedCubeRoot(r + std::sqrt(discriminant)) + SignedCubeRoot(r - std::sqrt(discriminant)) - shift,
            0, 0};
  if (discriminant == 0)
    return {2 * SignedCubeRoot(r) - shift, 0, 0};

  // A negative discriminant means that q is negative and the quotient lies within -1 and 1, so the
  // roots and the arc cosine are real. For a diagonal of 1, 2, 3, q = -1/3 and r = 0 give an angle
  // of pi/6 and a radius of 1.1547; with a shift of -2 the results are about 3, 1, 2, in that
  // order.
  const double angle = std::acos(r / std::sqrt(-q * q * q)) * kThird;
  const double radius = 2 * std::sqrt(-q);
  return {radius * std::cos(angle) - shift, radius * std::cos(angle + kThirdOfATurn) - shift,
          radius * std::cos(angle + kTwoThirdsOfATurn) - shift};
}

// The roots do not depend on the scale beyond rounding. The measure of the elements' size runs over them in
// row order, each at least a hundredth of the measure so far.
CubicRoots CubicEigenvaluesScaled(const CDenseMatrix& m) {
  double size = std::abs(m[0][0]);
  for (int64_t i = 1; i < 9; ++i)
    size = std::max(std::abs(m[i / 3][i % 3]), 0.01 * size);
  const double scale = 0.01 * size;
  CDenseMatrix block = m;
  // Cutting the copy to the leading block keeps the loop below from scaling anything else, and M
  // itself stays as it was.
  block.SetMatrixSize(3, 3, Contents::Keep);
  for (double& element : block.Elements())
    element /= scale;
  CubicRoots roots = CubicEigenvalues(block);
  ScaleVector(roots, scale, roots);
  return roots;
}

// Left of all its roots the cubic is concave, so Newton's steps climb to the least one and never pass it.
double RefineLeastEigenvalue(const CDenseMatrix& m, const CubicRoots& estimates) {
  constexpr double kEstimateAccuracy = 1e-6;
  constexpr int kMaximumSteps = 100;
  const MonicCubic cubic = CharacteristicPolynomial(m);
  // The start must lie left of the least root, so the margin exceeds the error of the estimates.
  // Estimates 3, 1, 2 start the search at 1 - 0.000006.
  double root = std::ranges::min(estimates) - kEstimateAccuracy * SumOfMagnitudes(estimates);
  for (int step = 0; step < kMaximumSteps; ++step) {
    const double next = root - cubic.Value(root) / cubic.Slope(root);
    // Once rounding stops the climb, the root is as good as it gets. A NaN step ends the loop too.
    if (!(next > root))
      break;
    root = next;
  }
  return root;
}

std::array<double, 3> RightNullVector3(CDenseMatrix& m, double eigenvalue) {
  ShiftDiagonal(m, eigenvalue);
  return BackSubstitute(m);
}

std::array<double, 6> LeftNullVector6(CDenseMatrix& m, double eigenvalue) {
  ShiftDiagonal(m, eigenvalue);
  CDenseMatrix columns;
  TransposeMatrix(m, columns);
  const std::array<double, 3> head = BackSubstitute(columns);
  // Column i of the shifted system holds the head's terms and one diagonal element, so each tail
  // entry follows by one division. That element already has the eigenvalue subtracted and must not
  // be zero.
  const auto tail = [&](int i) { return -DotProduct(head, columns[i]) / m[i][i]; };
  return {head[0], head[1], head[2], tail(3), tail(4), tail(5)};
}

}  // namespace qvl::cal::geomfit
