#include "numeric/svd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "matrix_testing.h"
#include "numeric/row_pointer_matrix.h"
#include "numeric/scalar.h"
#include "numeric/symmetric_eigen.h"

namespace qvl::cal {
namespace {

// Of every shape: plain, sparse with small integers (zero rows, columns and pivots), of low rank, with graded
// columns, and near both ends of the range of a double.
std::vector<CDenseMatrix> AwkwardMatrices() {
  std::vector<CDenseMatrix> matrices = {Matrix({{0, 1, 0}, {0, 1, 1}, {0, 0, 1}}), CDenseMatrix(3, 2)};
  unsigned seed = 0;
  for (const int64_t rows : {1, 2, 3, 5, 9}) {
    for (const int64_t cols : {1, 2, 3, 5, 8}) {
      const auto add = [&](auto reshape) {
        CDenseMatrix& m = matrices.emplace_back(RandomMatrix(rows, cols, ++seed));
        for (int64_t i = 0; i < rows * cols; ++i)
          m.Elements()[i] = reshape(m.Elements()[i], i % cols);
      };
      for (const double scale : {1.0, 1e-200, 1e200})
        add([=](double value, int64_t) { return value * scale; });
      for (int repeat = 0; repeat < 8; ++repeat)
        add([](double value, int64_t) { return std::trunc(1.4 * value); });
      add([](double value, int64_t column) { return value * std::pow(1e-4, column); });
      matrices.push_back(RandomMatrix(rows, 2, seed) * RandomMatrix(2, cols, seed + 1));
    }
  }
  return matrices;
}

double Tolerance(const CDenseMatrix& m) {
  return 1e-13 * std::abs(std::ranges::max(m.Elements(), {}, [](double value) { return std::abs(value); }));
}

TEST(Svd, ReproducesAwkwardMatricesWithOrthonormalFactors) {
  for (const CDenseMatrix& a : AwkwardMatrices()) {
    SCOPED_TRACE(testing::PrintToString(a));
    CDenseMatrix u = a, w, v;
    ASSERT_EQ(ComputeSvdAnyShape(u, w, v), NumericStatus::Done);
    EXPECT_THAT(u * w * Transposed(v), IsNearMatrix(a, Tolerance(a)));
    EXPECT_GE(std::ranges::min(w.Elements()), 0);
    EXPECT_THAT(Transposed(v) * v, IsNearMatrix(CDenseMatrix::Identity(a.cols()), 1e-13));
    EXPECT_THAT(a.rows() >= a.cols() ? Transposed(u) * u : u * Transposed(u),
                IsNearMatrix(CDenseMatrix::Identity(a.DiagonalLength()), 1e-13));
  }
}

// ComputeSvd decomposes a transposed copy, whose columns lie in rows, with the kernel that decomposes a
// transpose in place; a transposition does no arithmetic, so the bits are those of the in-place road.
TEST(Svd, GivesTheBitsOfTheDecompositionInPlace) {
  const auto same = [](const CDenseMatrix& a, const CDenseMatrix& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() && std::ranges::equal(a.Elements(), b.Elements());
  };
  for (const CDenseMatrix& a : AwkwardMatrices()) {
    SCOPED_TRACE(testing::PrintToString(a));
    CDenseMatrix u = a, w, v, inPlace = Transposed(a), inPlaceW, inPlaceV;
    ASSERT_EQ(ComputeSvd(u, w, v), ComputeSvdOfTranspose(inPlace, inPlaceW, inPlaceV));
    EXPECT_TRUE(same(u, Transposed(inPlace)));
    EXPECT_TRUE(same(w, inPlaceW));
    EXPECT_TRUE(same(v, Transposed(inPlaceV)));
  }
}

TEST(Svd, PutsTheValuesOnTheDiagonalOfWAndLeavesItsOtherElements) {
  const CDenseMatrix a = Matrix({{3, 0}, {0, -2}, {0, 0}});
  CDenseMatrix u = a, w(2, 2, 7), v;
  ASSERT_EQ(ComputeSvd(u, w, v), NumericStatus::Done);
  EXPECT_THAT(w, IsNearMatrix(Matrix({{3, 7}, {7, 2}}), 1e-15));

  CDenseMatrix transposed = Transposed(a), larger(3, 3, 7), left;
  ASSERT_EQ(ComputeSvdOfTranspose(transposed, larger, left), NumericStatus::Done);
  EXPECT_THAT(larger, IsNearMatrix(Matrix({{3, 7, 7}, {7, 2, 7}, {7, 7, 7}}), 1e-15));

  // A W too small for the values is given their shape.
  CDenseMatrix none;
  u = a;
  ASSERT_EQ(ComputeSvd(u, none, v), NumericStatus::Done);
  EXPECT_THAT(none, IsNearMatrix(Matrix({{3, 0}, {0, 2}}), 1e-15));
}

// The rotations take their hypotenuses without squaring the data's own magnitude. Where the squares stay in
// range, that is the plain root of the sum of squares to within 2 ulp.
TEST(Svd, TakesHypotenusesWithinTwoUlpOfThePlainRoot) {
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution exponent(-60, 60);
  std::uniform_real_distribution<double> ratio(0.5, 2);
  for (int i = 0; i < 200000; ++i) {
    const double a = std::ldexp(mantissa(engine), exponent(engine));
    const double b = i % 3 == 0 ? a * ratio(engine) : std::ldexp(mantissa(engine), exponent(engine));
    const double plain = std::sqrt(a * a + b * b);
    ASSERT_LE(std::abs(SafeHypot(a, b) - plain),
              2 * (std::nextafter(plain, std::numeric_limits<double>::infinity()) - plain))
        << a << ", " << b;
  }
  EXPECT_DOUBLE_EQ(SafeHypot(3e200, -4e200), 5e200);
  EXPECT_DOUBLE_EQ(SafeHypot(-3e-200, 4e-200), 5e-200);
  EXPECT_EQ(SafeHypot(0, -2), 2);
  EXPECT_EQ(SafeHypot(-2, 0), 2);
}

// A zero on the diagonal is cancelled by rotations that chase its row's element to the right. Once what
// they push on is negligible the chase ends; rotating on past that point would mix in elements that are
// not there.
TEST(Svd, EndsTheCancellationOfAZeroOnTheDiagonalWhereNothingIsLeftToPush) {
  const double threshold = 2 * std::numeric_limits<double>::epsilon();  // of a largest row sum of 2
  const CDenseMatrix a = Matrix(
      {{0, 10 * threshold, 0, 0}, {0, 2 * threshold, 1.01 * threshold, 0}, {0, 0, 1, 1}, {0, 0, 0, 1}});
  CDenseMatrix u = a, w, v;
  ASSERT_EQ(ComputeSvd(u, w, v), NumericStatus::Done);
  EXPECT_THAT(u * w * Transposed(v), IsNearMatrix(a, 1e-15));
  EXPECT_THAT(Transposed(u) * u, IsNearMatrix(CDenseMatrix::Identity(4), 1e-15));
}

// A reflection of a column whose magnitudes sum to a subnormal number would scale it by an infinite
// reciprocal; such a column counts as zero.
TEST(Svd, TakesAColumnOfSubnormalNumbersForZero) {
  const CDenseMatrix a = Matrix({{3e-310, 1}, {4e-310, 2}, {0, 3}});
  CDenseMatrix u = a, w, v;
  ASSERT_EQ(ComputeSvd(u, w, v), NumericStatus::Done);
  EXPECT_THAT(u * w * Transposed(v), IsNearMatrix(a, 1e-15));
  EXPECT_THAT(Transposed(v) * v, IsNearMatrix(CDenseMatrix::Identity(2), 1e-15));
}

TEST(Svd, ValuesThatAreNotFiniteFailEveryDecomposition) {
  for (const double bad : {kNan, std::numeric_limits<double>::infinity()}) {
    for (const int64_t order : {1, 3}) {
      for (int64_t i = 0; i < order; ++i) {
        CDenseMatrix a = CDenseMatrix::Identity(order);
        a[order - 1][i] = bad;
        CDenseMatrix u = a, w, v;
        std::vector<double> x(order);
        double condition = 0;
        EXPECT_EQ(ComputeSvd(u, w, v), NumericStatus::NoConvergence);
        EXPECT_EQ(ComputeConditionNumber(a, condition), NumericStatus::Singular);
        EXPECT_EQ(SolveBySvd(a, std::vector(order, 1.0), x), NumericStatus::NoConvergence);
        EXPECT_EQ(SolveBySvd(CDenseMatrix::Identity(order), a[order - 1], x), NumericStatus::NoConvergence);
        EXPECT_EQ(SymmetricEigen(a, x), NumericStatus::NoConvergence);
      }
    }
  }
}

// A failed solve still gives what the decomposition left, of no use but the condition's.
TEST(SolveBySvd, WritesWhatAFailedSolveGives) {
  std::array<double, 2> x = {7, 7};
  double condition = 0;
  EXPECT_EQ(SolveBySvd(CDenseMatrix::Identity(2), std::array{kNan, 1.0}, x, &condition),
            NumericStatus::NoConvergence);
  EXPECT_THAT(x, testing::Each(testing::IsNan()));
  EXPECT_EQ(condition, 1);
}

TEST(Svd, FindsNullVectorsOnBothSides) {
  std::array<double, 2> right{};
  CDenseMatrix a = Matrix({{1, 2}, {3, 6}, {-2, -4}}), u = a, w, v;
  ASSERT_EQ(ComputeNullVector(a, right), NumericStatus::Done);
  EXPECT_NEAR(std::abs(2 * right[0] - right[1]), std::sqrt(5), 1e-14);
  ASSERT_EQ(ComputeSvd(u, w, v), NumericStatus::Done);
  EXPECT_THAT(a, IsMatrix(u));

  std::array<double, 3> left{};
  a = Matrix({{1, 2, 3}, {1, 2, 3}, {0, 1, 5}});
  ASSERT_EQ(ComputeLeftNullVector(a, left), NumericStatus::Done);
  EXPECT_NEAR(std::abs(left[0] - left[1]), std::sqrt(2), 1e-14);
}

// What one decomposition leaves in the work space, also a failed one, must not reach the next.
TEST(Svd, AReusedWorkspaceGivesTheResultsOfAFreshOne) {
  std::vector<CDenseMatrix> matrices = AwkwardMatrices();
  CDenseMatrix broken = RandomMatrix(9, 8, 99);
  broken[4][3] = kNan;
  matrices.insert(matrices.begin() + std::ssize(matrices) / 2, broken);
  const auto same = [](const CDenseMatrix& a, const CDenseMatrix& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() && std::ranges::equal(a.Elements(), b.Elements());
  };
  SvdWorkspace work;
  for (const CDenseMatrix& a : matrices) {
    SCOPED_TRACE(testing::PrintToString(a));
    CDenseMatrix freshU = a, freshW, freshV, reusedU = a, reusedW, reusedV;
    const NumericStatus status = ComputeSvd(freshU, freshW, freshV);
    EXPECT_EQ(ComputeSvd(reusedU, reusedW, reusedV, work), status);
    if (status == NumericStatus::Done) {
      EXPECT_TRUE(same(reusedU, freshU));
      EXPECT_TRUE(same(reusedW, freshW));
      EXPECT_TRUE(same(reusedV, freshV));
    }

    std::vector<double> fresh(a.cols()), reused(a.cols());
    CDenseMatrix freshA = a, reusedA = a;
    EXPECT_EQ(ComputeNullVector(reusedA, reused, work), ComputeNullVector(freshA, fresh));
    EXPECT_EQ(reused, fresh);
  }
}

TEST(Svd, GivesAConditionNumberOnlyForARegularMatrix) {
  double condition = 0;
  EXPECT_EQ(ComputeConditionNumber(Matrix({{0, -4}, {2, 0}}), condition), NumericStatus::Done);
  EXPECT_EQ(ComputeConditionNumber(Matrix({{1, 0}, {2, 0}}), condition), NumericStatus::Singular);
  EXPECT_EQ(ComputeDiagonalConditionNumber(Matrix({{1, 0}, {0, -1}}), condition),
            NumericStatus::NoConvergence);
  // A failed decomposition leaves values that could pass for a well-conditioned matrix's.
  EXPECT_EQ(ComputeConditionNumber(Matrix({{-1, kNan}, {0, 1}}), condition), NumericStatus::Singular);
  EXPECT_DOUBLE_EQ(condition, 2);
  // The diagonal positions step by the row count plus one: in a 2 x 3 matrix they are (0, 0) and (1, 0).
  EXPECT_EQ(ComputeDiagonalConditionNumber(Matrix({{5, 0, 0}, {0.5, 9, 0}}), condition), NumericStatus::Done);
  EXPECT_DOUBLE_EQ(condition, 10);
}

TEST(SolveBySvd, LeavesAResidualOrthogonalToTheColumns) {
  for (const int64_t rows : {4, 5, 260, 261, 1000}) {
    const CDenseMatrix a = RandomMatrix(rows, 4, 1);
    const CDenseMatrix b = RandomMatrix(rows, 1, 2);
    CDenseMatrix x(4, 1);
    double condition = 0, expectedCondition = 0;
    ASSERT_EQ(SolveBySvd(a, b.Elements(), x.Elements(), &condition), NumericStatus::Done);
    EXPECT_THAT(Transposed(a) * (a * x), IsNearMatrix(Transposed(a) * b, 1e-12));
    ComputeConditionNumber(a, expectedCondition);
    EXPECT_NEAR(condition, expectedCondition, 1e-12 * condition);
  }
}

// The solver folds [A b] into a square triangle by reflections, a block of rows at a time, before it
// decomposes. The pseudo-inverse of the decomposition of A itself gives the same solution to within the
// rounding that the problem's condition allows: 4 eps k (|x| + k |r| / w_max), with k the ratio of the
// extreme singular values that are kept.
TEST(SolveBySvd, AgreesWithThePseudoInverseOfTheDecompositionOfTheSystem) {
  std::vector<CDenseMatrix> systems;
  for (const int64_t rows : {3, 7, 255, 256, 257, 600}) {
    for (unsigned seed = 0; seed < 20; ++seed) {
      CDenseMatrix& a = systems.emplace_back(RandomMatrix(rows, 3, seed));
      for (int64_t i = 0; i < rows; ++i) {
        const std::array<double, 3> row = {a[i][0], a[i][1], a[i][2]};
        const std::array<std::array<double, 3>, 4> variants = {{
            row,
            {row[0], row[1], 1e-6 * row[2]},                        // graded
            {row[0], 0, row[2]},                                    // of rank 2
            {row[0], row[1], row[0] - 2 * row[1] + 1e-9 * row[2]},  // nearly so
        }};
        SetMatrixRow(a, variants[seed % 4], i);
      }
    }
  }
  unsigned seed = 1000;
  for (const CDenseMatrix& a : systems) {
    SCOPED_TRACE(testing::PrintToString(a));
    const CDenseMatrix b = RandomMatrix(a.rows(), 1, ++seed);
    CDenseMatrix x(a.cols(), 1);
    ASSERT_EQ(SolveBySvd(a, b.Elements(), x.Elements()), NumericStatus::Done);

    CDenseMatrix u = a, w, v, projected(a.cols(), 1), expected(a.cols(), 1);
    ASSERT_EQ(ComputeSvd(u, w, v), NumericStatus::Done);
    MultiplyTransposedVector(b.Elements(), u, projected.Elements());
    double largest = 0, smallest = std::numeric_limits<double>::infinity();
    for (int64_t i = 0; i < a.cols(); ++i) {
      const bool kept = w[i][i] >= 1e-12;
      projected[i][0] = kept ? projected[i][0] / w[i][i] : 0;
      largest = std::max(largest, w[i][i]);
      smallest = kept ? std::min(smallest, w[i][i]) : smallest;
    }
    MultiplyMatrixVector(v, projected.Elements(), expected.Elements());

    const double condition = largest / smallest;
    CDenseMatrix misfit = a * expected;
    AddScaledVector(b.Elements(), -1, misfit.Elements());
    const double residual = std::sqrt(VectorSquaredNorm(misfit.Elements()));
    const double bound = 4 * std::numeric_limits<double>::epsilon() * condition *
                         (std::sqrt(VectorSquaredNorm(expected.Elements())) + condition * residual / largest);
    EXPECT_THAT(x, IsNearMatrix(expected, bound));
  }
}

TEST(SolveBySvd, DropsTinySingularValues) {
  std::array<double, 3> x{};
  double condition = 0;
  const CDenseMatrix a = Matrix({{1e-12, 0, 0}, {0, 0.99e-12, 0}, {0, 0, 0}});
  ASSERT_EQ(SolveBySvd(a, std::array{2e-12, 1.0, 1.0}, x, &condition), NumericStatus::Done);
  EXPECT_THAT(x, IsNearVector({2, 0, 0}));
  EXPECT_EQ(condition, std::numeric_limits<double>::max());
}

TEST(SolveBySvd, RefusesFewerEquationsThanUnknownsOrNoUnknowns) {
  CDenseMatrix wide = Matrix({{1, 2}}), v;
  std::array<double, 2> x = {7, 7};
  EXPECT_EQ(SolveBySvd(wide, std::array{1.0}, x), NumericStatus::Refused);
  double condition = 0;
  EXPECT_EQ(SolveBySvd(CDenseMatrix(3, 0), std::array{1.0, 2.0, 3.0}, x, &condition), NumericStatus::Refused);
  EXPECT_EQ(SingularValueDecomposition(wide, x, v), NumericStatus::Refused);
  EXPECT_THAT(x, testing::Each(7));
}

// The bidiagonal matrix by the plain reflection: the column (then the row) is divided by the sum of its
// magnitudes s1, f is its leading element and s its squared length, g = -sign(f) sqrt(s), h = f g - s, the
// leading element becomes f - g, each later column (row) y gains (v . y / h) v, and the bidiagonal element is
// s1 g. Only the elements that are still to be reduced are kept up to date.
CDenseMatrix PlainBidiagonal(CDenseMatrix a) {
  const int64_t rows = a.rows(), cols = a.cols();
  CDenseMatrix bidiagonal(cols, cols);
  const auto reflect = [](int64_t count, auto element, auto apply) {
    double scale = 0, squares = 0;
    for (int64_t k = 0; k < count; ++k)
      scale += std::abs(element(k));
    if (scale == 0)
      return 0.0;
    for (int64_t k = 0; k < count; ++k) {
      element(k) *= 1 / scale;
      squares += element(k) * element(k);
    }
    const double f = element(0);
    const double g = f >= 0 ? -std::sqrt(squares) : std::sqrt(squares);
    const double h = f * g - squares;
    element(0) = f - g;
    apply(h);
    return scale * g;
  };
  for (int64_t i = 0; i < cols; ++i) {
    bidiagonal[i][i] = reflect(
        rows - i, [&](int64_t k) -> double& { return a[i + k][i]; },
        [&](double h) {
          for (int64_t j = i + 1; j < cols; ++j) {
            double dot = 0;
            for (int64_t k = i; k < rows; ++k)
              dot += a[k][i] * a[k][j];
            for (int64_t k = i; k < rows; ++k)
              a[k][j] += dot / h * a[k][i];
          }
        });
    if (i + 1 < cols) {
      bidiagonal[i][i + 1] = reflect(
          cols - i - 1, [&](int64_t k) -> double& { return a[i][i + 1 + k]; },
          [&](double h) {
            for (int64_t j = i + 1; j < rows; ++j) {
              double dot = 0;
              for (int64_t k = i + 1; k < cols; ++k)
                dot += a[i][k] * a[j][k];
              for (int64_t k = i + 1; k < cols; ++k)
                a[j][k] += dot / h * a[i][k];
            }
          });
    }
  }
  return bidiagonal;
}

std::vector<double> SortedSingularValues(CDenseMatrix a) {
  CDenseMatrix w, v;
  EXPECT_EQ(ComputeSvd(a, w, v), NumericStatus::Done);
  std::vector<double> values(a.cols());
  for (int64_t i = 0; i < a.cols(); ++i)
    values[i] = w[i][i];
  std::ranges::sort(values);
  return values;
}

// The singular values of a bidiagonal matrix are the non-negative eigenvalues of the tridiagonal matrix with
// a zero diagonal and the subdiagonal w0, e1, w1, e2, ...; this takes no reflection at all.
std::vector<double> SortedSingularValuesOfBidiagonal(const CDenseMatrix& bidiagonal) {
  const int64_t n = bidiagonal.rows();
  std::vector<double> values(2 * n), couplings(2 * n);
  for (int64_t i = 0; i < n; ++i) {
    couplings[2 * i + 1] = bidiagonal[i][i];
    if (i + 1 < n)
      couplings[2 * i + 2] = bidiagonal[i][i + 1];
  }
  CDenseMatrix vectors = CDenseMatrix::Identity(2 * n);
  EXPECT_EQ(TridiagonalQl(values, couplings, vectors), NumericStatus::Done);
  std::ranges::sort(values);
  return {values.begin() + n, values.end()};
}

// The reflections are normalised so that no square of the data is formed, which the plain reflection does
// form. The two reductions, the QR phase and the QL iteration on the plain bidiagonal matrix are each
// backward stable, a perturbation of |A| times eps and a factor that grows with the size. By Weyl's bound the
// singular values then differ by no more than their sum, taken here as (rows + cols) eps times the largest.
TEST(Svd, GivesTheSingularValuesOfThePlainReflectionsBidiagonalMatrix) {
  std::vector<CDenseMatrix> matrices;
  unsigned seed = 100;
  for (const auto& [rows, cols] : {std::pair{2, 2}, {3, 3}, {5, 3}, {8, 8}, {12, 6}, {40, 9}}) {
    const CDenseMatrix random = RandomMatrix(rows, cols, ++seed);
    for (const double scale : {1.0, 1e-150, 1e150}) {
      CDenseMatrix& scaled = matrices.emplace_back(random);
      ScaleVector(scaled.Elements(), scale, scaled.Elements());
    }
    CDenseMatrix& graded = matrices.emplace_back(random);
    for (int64_t i = 0; i < rows * cols; ++i)
      graded.Elements()[i] *= std::pow(1e-3, i % cols) * std::pow(10.0, i / cols % 3);
    const CDenseMatrix lowRank = RandomMatrix(rows, 2, seed + 1000) * RandomMatrix(2, cols, seed + 2000);
    matrices.push_back(lowRank);
    CDenseMatrix& nearlyLowRank = matrices.emplace_back(lowRank);
    for (int64_t i = 0; i < rows * cols; ++i)
      nearlyLowRank.Elements()[i] += 1e-9 * random.Elements()[i];
  }
  for (const CDenseMatrix& a : matrices) {
    SCOPED_TRACE(testing::PrintToString(a));
    const std::vector<double> values = SortedSingularValues(a);
    const double bound = (a.rows() + a.cols()) * std::numeric_limits<double>::epsilon() * values.back();
    EXPECT_THAT(values, IsNearVector(SortedSingularValuesOfBidiagonal(PlainBidiagonal(a)), bound));
  }
}

TEST(SymmetricEigen, ReproducesAwkwardMatricesFromTheirLowerTriangle) {
  for (const CDenseMatrix& source : AwkwardMatrices()) {
    const int64_t order = source.DiagonalLength();
    CDenseMatrix a(order, order), vectors(order, order, kNan), diagonal(order, order);
    for (int64_t i = 0; i < order; ++i) {
      for (int64_t j = 0; j <= i; ++j)
        a[i][j] = a[j][i] = vectors[i][j] = source[i][j];
    }
    SCOPED_TRACE(testing::PrintToString(a));
    std::vector<double> values(order);
    ASSERT_EQ(SymmetricEigen(vectors, values), NumericStatus::Done);
    for (int64_t i = 0; i < order; ++i)
      diagonal[i][i] = values[i];
    EXPECT_THAT(vectors * diagonal * Transposed(vectors), IsNearMatrix(a, Tolerance(a)));
    EXPECT_THAT(Transposed(vectors) * vectors, IsNearMatrix(CDenseMatrix::Identity(order), 1e-13));
  }
}

// QL with implicit shifts on d and the subdiagonal e[1..n-1], each rotation applied in place to two columns
// of z, with the library's hypotenuse.
NumericStatus PlainQl(std::vector<double>& d, std::vector<double>& e, CDenseMatrix& z) {
  const int64_t n = std::ssize(d);
  std::shift_left(e.begin(), e.end(), 1);
  e.back() = 0;
  for (int64_t l = 0; l < n; ++l) {
    for (int steps = 0;; ++steps) {
      int64_t m = l;
      for (; m < n - 1; ++m) {
        const double dd = std::abs(d[m]) + std::abs(d[m + 1]);
        if (std::abs(e[m]) + dd == dd)
          break;
      }
      if (m == l)
        break;
      if (steps == 30)
        return NumericStatus::NoConvergence;
      double g = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = SafeHypot(g, 1);
      g = d[m] - d[l] + e[l] / (g >= 0 ? g + r : g - r);
      double s = 1, c = 1, p = 0;
      bool split = false;
      for (int64_t i = m - 1; i >= l && !split; --i) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = e[i + 1] = SafeHypot(f, g);
        if (r == 0) {
          d[i + 1] -= p;
          e[m] = 0;
          split = true;
          continue;
        }
        s = f * (1 / r);
        c = g * (1 / r);
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        for (int64_t k = 0; k < n; ++k) {
          const double t = z[k][i + 1];
          z[k][i + 1] = s * z[k][i] + c * t;
          z[k][i] = c * z[k][i] - s * t;
        }
      }
      if (!split) {
        d[l] -= p;
        e[l] = g;
        e[m] = 0;
      }
    }
  }
  return NumericStatus::Done;
}

// The QL iteration rotates rows of a transposed copy of the eigenvector matrix, where the rotations act on
// its columns. The products and sums are the same, element for element, so every bit must agree.
TEST(SymmetricEigen, GivesTheBitsOfTheQlIterationOnTheColumnsInPlace) {
  std::vector<CDenseMatrix> matrices = {
      Matrix({{2, 1}, {1, 2}}), Matrix({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}),
      Matrix({{4, 0, 0, 0}, {0, 1, 1e-300, 0}, {0, 1e-300, 3, 2}, {0, 0, 2, -1}})};
  unsigned seed = 200;
  for (const int64_t order : {3, 5, 8, 13}) {
    const CDenseMatrix random = RandomMatrix(order, order, ++seed);
    for (const double scale : {1.0, 1e-150, 1e150}) {
      CDenseMatrix& scaled = matrices.emplace_back(random * Transposed(random));
      ScaleVector(scaled.Elements(), scale, scaled.Elements());
    }
    CDenseMatrix& graded = matrices.emplace_back(random * Transposed(random));
    for (int64_t i = 0; i < order * order; ++i)
      graded.Elements()[i] *= std::pow(1e-2, i / order + i % order);
  }
  const auto bits = [](ConstVectorView values) {
    std::vector<uint64_t> result(values.size());
    std::ranges::transform(values, result.begin(),
                           [](double value) { return std::bit_cast<uint64_t>(value); });
    return result;
  };
  for (const CDenseMatrix& a : matrices) {
    SCOPED_TRACE(testing::PrintToString(a));
    CDenseMatrix vectors = a;
    std::vector<double> values(a.rows()), couplings(a.rows());
    TridiagonalizeSymmetric(vectors, values, couplings);
    CDenseMatrix plainVectors = vectors;
    std::vector<double> plainValues = values, plainCouplings = couplings;
    ASSERT_EQ(TridiagonalQl(values, couplings, vectors), NumericStatus::Done);
    ASSERT_EQ(PlainQl(plainValues, plainCouplings, plainVectors), NumericStatus::Done);
    EXPECT_EQ(bits(values), bits(plainValues));
    EXPECT_EQ(bits(vectors.Elements()), bits(plainVectors.Elements()));
  }
}

}  // namespace
}  // namespace qvl::cal
