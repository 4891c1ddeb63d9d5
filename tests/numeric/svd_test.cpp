#include "numeric/svd.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "matrix_testing.h"
#include "numeric/row_pointer_matrix.h"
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

TEST(Svd, FindsNullVectorsOnBothSides) {
  std::array<double, 2> right{};
  CDenseMatrix a = Matrix({{1, 2}, {3, 6}, {-2, -4}});
  ASSERT_EQ(ComputeNullVector(a, right), NumericStatus::Done);
  EXPECT_NEAR(std::abs(2 * right[0] - right[1]), std::sqrt(5), 1e-14);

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
  EXPECT_DOUBLE_EQ(condition, 2);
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

TEST(SolveBySvd, DropsTinySingularValues) {
  std::array<double, 3> x{};
  double condition = 0;
  const CDenseMatrix a = Matrix({{1e-12, 0, 0}, {0, 0.99e-12, 0}, {0, 0, 0}});
  ASSERT_EQ(SolveBySvd(a, std::array{2e-12, 1.0, 1.0}, x, &condition), NumericStatus::Done);
  EXPECT_THAT(x, IsNearVector({2, 0, 0}));
  EXPECT_EQ(condition, std::numeric_limits<double>::max());
}

TEST(SolveBySvd, RefusesFewerEquationsThanUnknowns) {
  CDenseMatrix wide = Matrix({{1, 2}}), v;
  std::array<double, 2> x = {7, 7};
  EXPECT_EQ(SolveBySvd(wide, std::array{1.0}, x), NumericStatus::Refused);
  EXPECT_EQ(SingularValueDecomposition(wide, x, v), NumericStatus::Refused);
  EXPECT_THAT(x, testing::Each(7));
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

}  // namespace
}  // namespace qvl::cal
