#include "numeric/inverse.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "matrix_testing.h"
#include "numeric/matrix_decomposition.h"

namespace qvl::cal {
namespace {

using Kind = CMatrixDecomposition::Kind;

TEST(Inverse, InvertsInPlaceAtEveryOrder) {
  for (int64_t order = 1; order <= 7; ++order) {
    const CDenseMatrix a = RandomMatrix(order, order, 3);
    CDenseMatrix inverse = a;
    InversionDetails details;
    ASSERT_EQ(InvertMatrix(inverse, inverse, SvdFallback::Forbidden, &details), NumericStatus::Done);
    EXPECT_THAT(a * inverse, IsNearMatrix(CDenseMatrix::Identity(order), 1e-12));
    EXPECT_NEAR(details.determinant / DeterminantFromLu(details.factors), 1, 1e-12);
    EXPECT_NEAR(details.determinant * ComputeDeterminant(inverse), 1, 1e-12);
  }
}

TEST(Inverse, ASingularMatrixIsLeftAloneOrPseudoInverted) {
  const CDenseMatrix zeroRow = Matrix({{1, 2, 3, 4}, {0, 0, 0, 0}, {2, 1, 0, 1}, {5, 1, 1, 1}});
  for (const CDenseMatrix& a : {zeroRow, Transposed(zeroRow), Matrix({{1, 0}, {0, 1e-20}})}) {
    CDenseMatrix inverse;
    EXPECT_EQ(InvertMatrix(a, inverse), NumericStatus::Singular);
    EXPECT_EQ(inverse.rows(), 0);
    EXPECT_EQ(InvertMatrix(a, inverse, SvdFallback::Allowed), NumericStatus::Singular);
    EXPECT_THAT(a * inverse * a, IsNearMatrix(a, 1e-12));
    EXPECT_LT(FrobeniusNorm(inverse), 10);
  }
}

// Both limits are absolute, whatever the matrix's scale: the determinant must exceed the machine epsilon,
// and the fall-back inverts only singular values above 1e-15.
TEST(Inverse, ItsLimitsAreAbsoluteAndExclusive) {
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  const double aboveEpsilon = std::nextafter(kEpsilon, 1);
  const double aboveCutOff = std::nextafter(1e-15, 1);
  const struct {
    std::array<double, 2> diagonal;
    NumericStatus status;
    std::array<double, 2> inverse;  // with the fall-back
  } cases[] = {{{aboveEpsilon, 1}, NumericStatus::Done, {1 / aboveEpsilon, 1}},
               {{kEpsilon, 1}, NumericStatus::Singular, {0, 1}},
               {{aboveCutOff, 1e-15}, NumericStatus::Singular, {1 / aboveCutOff, 0}},
               {{1e-21, 1}, NumericStatus::Singular, {0, 1}}};
  for (const auto& [diagonal, status, expected] : cases) {
    for (const int64_t order : {2, 4}) {
      CDenseMatrix a = CDenseMatrix::Identity(order), inverse;
      a[0][0] = diagonal[0];
      a[1][1] = diagonal[1];
      EXPECT_EQ(InvertMatrix(a, inverse), status) << diagonal[0] << " at order " << order;
      EXPECT_EQ(InvertMatrix(a, inverse, SvdFallback::Allowed), status)
          << diagonal[0] << " at order " << order;
      for (const int64_t i : {0, 1})
        EXPECT_NEAR(inverse[i][i], expected[i], 1e-12 * expected[i]) << diagonal[0] << " at order " << order;
    }
  }
}

// A square matrix's inverse is left alone without a result; a rectangular one's pseudo-inverse is formed all
// the same, with values that mean nothing.
TEST(Inverse, ANanColumnGivesAFailureStatus) {
  for (const int64_t rows : {4, 6}) {
    CDenseMatrix a = RandomMatrix(rows, 4, 1), inverse;
    SetMatrixColumn(a, std::vector(rows, kNan), 0);
    EXPECT_EQ(ComputePseudoInverse(a, inverse), NumericStatus::Singular);
    EXPECT_EQ(ComputePseudoInverse(a, inverse, SvdFallback::Allowed), NumericStatus::NoConvergence);
    if (rows == 4)
      EXPECT_EQ(inverse.rows(), 0);
    else
      EXPECT_EQ(std::pair(inverse.rows(), inverse.cols()), std::pair(int64_t{4}, rows));
  }
}

TEST(Inverse, FitsPolynomialsHighestPowerFirst) {
  CTable1D<double> coefficients;
  const std::array<double, 4> x = {-1, 0, 1, 2}, y = {6, 1, 0, 3};
  ASSERT_EQ(FitPolynomial(x, y, 2, coefficients), NumericStatus::Done);
  EXPECT_THAT(coefficients, IsNearVector({2, -3, 1}));
  EXPECT_EQ(FitPolynomial(std::array{1.0, 1.0, 1.0}, y, 1, coefficients), NumericStatus::Singular);
}

// The lower factor is scaled by the reciprocal of its pivot, which rounds differently from a division: 5 / 3
// is 1.6666666666666667, and 5 times 1/3 is 1.6666666666666665.
TEST(Lu, ScalesTheLowerFactorByTheReciprocalOfThePivot) {
  LuFactors factors;
  ASSERT_EQ(LuDecompose(Matrix({{3, 0}, {5, 50}}), factors), NumericStatus::Done);
  EXPECT_EQ(factors.lu[1][0], 5 * (1.0 / 3));
  EXPECT_EQ(factors.lu[1][1], 50);
  EXPECT_THAT(factors.pivots, testing::ElementsAre(0, 1));

  // A pivot of 1e-309 has an infinite reciprocal, which would make the factors infinite and the solution NaN.
  ASSERT_EQ(LuDecompose(Matrix({{1e-309, 1}, {5e-310, 1}}), factors), NumericStatus::Done);
  EXPECT_NEAR(factors.lu[1][0], 0.5, 1e-6);
  std::array<double, 2> x = {1, 1};
  LuBackSubstituteVector(factors, x, x);
  EXPECT_THAT(x, testing::ElementsAre(0, 1));
}

// A zero row ends the factorisation before anything but the parity is written; a zero pivot becomes 1e-20
// and ends it after its column. Either way the determinant is 0, though the factors' diagonal is not.
TEST(Lu, StopsAtAZeroRowOrAZeroPivot) {
  const CDenseMatrix zeroRow = Matrix({{1, 2, 3, 4}, {0, 0, 0, 0}, {2, 1, 0, 1}, {5, 1, 1, 1}});
  const CDenseMatrix zeroColumn = Matrix({{1, 2, 0, 4}, {2, 1, 0, 1}, {5, 1, 0, 1}, {1, 3, 0, 2}});
  const CDenseMatrix earlier = RandomMatrix(4, 4, 5);
  LuFactors factors;
  ASSERT_EQ(LuDecompose(earlier, factors), NumericStatus::Done);
  factors.parity = -1;
  const LuFactors before = factors;
  EXPECT_EQ(LuDecompose(zeroRow, factors), NumericStatus::Singular);
  EXPECT_THAT(factors.lu, IsMatrix(before.lu));
  EXPECT_THAT(factors.pivots, testing::ElementsAreArray(before.pivots));
  EXPECT_EQ(factors.parity, 1);
  EXPECT_EQ(ComputeDeterminant(zeroRow, &factors), 0);

  EXPECT_EQ(LuDecompose(zeroColumn, factors), NumericStatus::Singular);
  EXPECT_EQ(factors.pivots[2], 3);  // every candidate ties at 0, and the last one wins
  EXPECT_EQ(factors.lu[2][2], 1e-20);
  // The fourth column is not reached: it holds A's, with the rows exchanged.
  EXPECT_THAT(GetColumn(factors.lu, 3), testing::UnorderedElementsAre(4, 1, 1, 2));
  EXPECT_NE(DeterminantFromLu(factors), 0);
  EXPECT_EQ(ComputeDeterminant(zeroColumn), 0);
}

// The closed form of order 3 is the expansion along the first row, term by term.
TEST(Lu, TheDeterminantOfOrderThreeExpandsAlongTheFirstRow) {
  for (unsigned seed = 0; seed < 100; ++seed) {
    const CDenseMatrix m = RandomMatrix(3, 3, seed);
    double t = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * m[0][0];
    t = t - (m[2][2] * m[1][0] - m[1][2] * m[2][0]) * m[0][1];
    EXPECT_EQ(ComputeDeterminant(m), (m[2][1] * m[1][0] - m[1][1] * m[2][0]) * m[0][2] + t) << seed;
  }
}

TEST(Cholesky, FactorsFromTheUpperTriangle) {
  CDenseMatrix lower;
  ASSERT_EQ(CholeskyDecompose(Matrix({{4, 2, 6}, {kNan, 10, 9}, {kNan, kNan, 14}}), lower),
            NumericStatus::Done);
  EXPECT_THAT(lower, IsMatrix(Matrix({{2, 0, 0}, {1, 3, 0}, {3, 2, 1}})));
  // Stopped at the second pivot, 1 - 2^2: the first column is done and the upper triangle is still A's.
  EXPECT_EQ(CholeskyDecompose(Matrix({{1, 2}, {kNan, 1}}), lower), NumericStatus::NotPositiveDefinite);
  EXPECT_THAT(lower, IsMatrix(Matrix({{1, 2}, {2, 1}})));
}

TEST(MatrixDecomposition, ChoosesItsMethodAndSolvesInTheLeastSquaresSense) {
  const struct {
    CDenseMatrix a;
    Kind kind;
    NumericStatus status;
  } cases[] = {{RandomMatrix(5, 5, 1), Kind::Lu, NumericStatus::Done},
               {Matrix({{0, 1e-9}, {1e-9, 0}}), Kind::Lu, NumericStatus::Done},
               {RandomMatrix(6, 3, 1), Kind::Rectangular, NumericStatus::Done},
               {Matrix({{1, 0}, {0, 0}}), Kind::Inverse, NumericStatus::Singular}};
  CMatrixDecomposition decomposition;
  for (const auto& [a, kind, status] : cases) {
    const CDenseMatrix b = RandomMatrix(a.rows(), 1, 2);
    CDenseMatrix x, vector(a.cols(), 1);
    EXPECT_EQ(decomposition.DecomposeAndApplyToMatrix(a, b, x, SvdFallback::Allowed), status);
    EXPECT_EQ(decomposition.kind(), kind);
    EXPECT_THAT(Transposed(a) * a * x, IsNearMatrix(Transposed(a) * b, 1e-12));
    decomposition.SolveWithDecomposition(b.Elements(), vector.Elements());
    EXPECT_THAT(vector, IsNearMatrix(x, 1e-12));
  }
}

TEST(MatrixDecomposition, SolvesDiagonalAndOrthogonalSystems) {
  CMatrixDecomposition decomposition;
  std::array<double, 2> x{};
  EXPECT_EQ(decomposition.DecomposeDiagonalForSolve(Matrix({{2, 0}, {0, 0}})), NumericStatus::Singular);
  decomposition.SolveWithDecomposition(std::array{1.0, 1.0}, x);
  EXPECT_THAT(x, IsNearVector({0.5, 0}));
  decomposition.DecomposeOrthogonalForSolve(Matrix({{0, -1}, {1, 0}}));
  decomposition.SolveWithDecomposition(std::array{1.0, 2.0}, x);
  EXPECT_THAT(x, IsNearVector({2, -1}));
}

TEST(MatrixDecomposition, AZeroPivotIsSingularWhateverTheClosedFormSays) {
  const CDenseMatrix equalRows = Matrix({{0.1, 0.7, 0.3}, {0.1, 0.2, 0.9}, {0.1, 0.7, 0.3}});
  ASSERT_NE(ComputeDeterminant(equalRows), 0);
  CMatrixDecomposition decomposition;
  std::array<double, 3> x = {7, 7, 7};
  EXPECT_EQ(decomposition.DecomposeAndSolve(equalRows, std::array{1.0, 2.0, 3.0}, x, SvdFallback::Forbidden),
            NumericStatus::Singular);
  EXPECT_THAT(x, testing::Each(7));
  EXPECT_EQ(decomposition.DecomposeAndSolve(equalRows, std::array{1.0, 2.0, 1.0}, x, SvdFallback::Allowed),
            NumericStatus::Singular);
  EXPECT_EQ(decomposition.kind(), Kind::Inverse);
  EXPECT_THAT(equalRows * Matrix({{x[0]}, {x[1]}, {x[2]}}), IsNearMatrix(Matrix({{1}, {2}, {1}}), 1e-12));
}

// Only an exact zero is singular here: one tiny element is solved by division, and a matrix that is
// refused leaves the kind as it was.
TEST(MatrixDecomposition, TakesAnyDeterminantButZeroAndKeepsItsKindWhenRefused) {
  CMatrixDecomposition decomposition;
  std::array<double, 1> x = {0};
  EXPECT_EQ(decomposition.DecomposeAndSolve(Matrix({{1e-25}}), std::array{2.0}, x, SvdFallback::Forbidden),
            NumericStatus::Done);
  EXPECT_EQ(decomposition.kind(), Kind::Lu);
  EXPECT_DOUBLE_EQ(x[0], 2e25);

  EXPECT_EQ(decomposition.DecomposeForSolve(Matrix({{1, 2}, {2, 4}}), SvdFallback::Forbidden),
            NumericStatus::Singular);
  EXPECT_EQ(decomposition.kind(), Kind::Lu);
  EXPECT_EQ(decomposition.DecomposeForSolve(Matrix({{1, 2}, {2, 4}, {3, 6}}), SvdFallback::Forbidden),
            NumericStatus::Singular);
  EXPECT_EQ(decomposition.kind(), Kind::Rectangular);

  // A fall-back that cannot settle still gives its pseudo-inverse, and says the matrix is singular.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(decomposition.DecomposeForSolve(Matrix({{nan, 0}, {0, 0}}), SvdFallback::Allowed),
            NumericStatus::Singular);
  EXPECT_EQ(decomposition.kind(), Kind::Inverse);
}

}  // namespace
}  // namespace qvl::cal
