#include "numeric/dense_matrix.h"

#include <cmath>
#include <random>
#include <vector>

#include "matrix_testing.h"
#include "numeric/angle.h"
#include "numeric/diagonal_matrix.h"
#include "numeric/planar_matrix.h"
#include "numeric/row_pointer_matrix.h"

namespace qvl::cal {
namespace {

TEST(DenseMatrix, KeepsTheSharedBlockWhenReshaped) {
  CDenseMatrix m = Matrix({{1, 2}, {3, 4}});
  m.SetMatrixSize(3, 3, Contents::Keep);
  m.SetMatrixSize(5, 3, Contents::Keep);
  m.SetMatrixSize(2, 1, Contents::Keep);
  EXPECT_THAT(m, IsMatrix(Matrix({{1}, {3}})));
}

TEST(DenseMatrix, ProductsMayOverwriteEitherOperand) {
  const CDenseMatrix a = Matrix({{1, 2, 3}, {4, 5, 6}});
  const CDenseMatrix affine = Matrix({{2, 1}, {9, 9}});
  const CDenseMatrix gram = Matrix({{17, 22, 27}, {22, 29, 36}, {27, 36, 45}});
  const struct {
    decltype(&MultiplyMatrices) multiply;
    CDenseMatrix left, expected;
  } cases[] = {{MultiplyMatrices, affine, Matrix({{6, 9, 12}, {45, 63, 81}})},
               {MultiplyAffine, affine, Matrix({{6, 9, 12}, {4, 5, 6}})},
               {TransposeMultiply, a, gram},
               {MultiplySymmetricProduct, Transposed(a), gram}};
  for (const auto& [multiply, left, expected] : cases) {
    CDenseMatrix separate(4, 4, kNan), overLeft = left, overRight = a;
    multiply(left, a, separate);
    multiply(overLeft, a, overLeft);
    multiply(left, overRight, overRight);
    EXPECT_THAT((std::array{separate, overLeft, overRight}), testing::Each(IsMatrix(expected)));
  }
}

// The product's own shape: a rule taken from the output's former shape would read rows that `a` lacks.
TEST(DenseMatrix, ASymmetricProductIntoAWideOperandHasTheProductsShape) {
  CDenseMatrix a = Matrix({{1, 2, 3}, {4, 5, 6}});
  MultiplySymmetricProduct(a, Transposed(a), a);
  EXPECT_THAT(a, IsMatrix(Matrix({{14, 32}, {32, 77}})));
}

// Partial sums round differently from a plain loop. Either way a sum of n products stays within
// gamma(n) = n u / (1 - n u) of the sum of their magnitudes, u = 2^-53.
TEST(DenseMatrix, SumsOfProductsStayWithinTheRoundingBoundOfAnyOrder) {
  std::mt19937 engine(7);
  std::uniform_real_distribution spread(-1.0, 1.0);
  for (const int64_t n : {1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 257, 1000}) {
    CDenseMatrix a(3, n);
    std::vector<double> x(n);
    for (int64_t i = 0; i < n; ++i) {
      x[i] = std::ldexp(spread(engine), static_cast<int>(i % 40) - 20);
      a[0][i] = spread(engine);
      a[1][i] = std::abs(spread(engine));
      // Each odd term all but cancels the one before it.
      a[2][i] = i % 2 == 1 ? -a[2][i - 1] * x[i - 1] / x[i] : spread(engine);
    }
    std::vector<double> y(4, kNan);
    MultiplyMatrixVector(a, x, y);
    EXPECT_EQ(y[3], 0);
    for (int64_t row = 0; row < 3; ++row) {
      long double exact = 0, magnitude = 0;
      for (int64_t i = 0; i < n; ++i) {
        exact += static_cast<long double>(a[row][i]) * x[i];
        magnitude += std::abs(static_cast<long double>(a[row][i]) * x[i]);
      }
      const double u = std::ldexp(1.0, -53);
      const long double bound = (n * u / (1 - n * u) + n * std::ldexp(1.0, -63)) * magnitude;
      EXPECT_LE(std::abs(y[row] - exact), bound) << n << " terms, row " << row;
      EXPECT_LE(std::abs(DotProduct(a[row], x) - exact), bound) << n << " terms, row " << row;
    }
    const long double norm = std::sqrt(static_cast<long double>(VectorSquaredNorm(a.Elements())));
    EXPECT_NEAR(FrobeniusNorm(a), norm, 1e-15 * norm);
  }
}

TEST(DenseMatrix, RowPointerProductsRefuseToOverwriteAnOperand) {
  RowPointerMatrix a = Matrix({{1, 2}, {3, 4}});
  std::array<double, 2> x = {1, 10}, y{};
  EXPECT_EQ(MultiplyRowMatrices(a, a, a), NumericStatus::Refused);
  EXPECT_EQ(TransposeRowMatrix(a, a), NumericStatus::Refused);
  EXPECT_EQ(MultiplyRowMatrixVector(a, x, x), NumericStatus::Refused);
  EXPECT_EQ(MultiplyTransposedRowMatrixVector(a, x, y), NumericStatus::Done);
  EXPECT_THAT(y, IsNearVector({31, 42}));
}

TEST(DenseMatrix, TheDiagonalOfATallMatrixEndsWithItsColumns) {
  CDenseMatrix tall(4, 2, 7);
  SetIdentity(tall);
  EXPECT_THAT(tall, IsMatrix(Matrix({{1, 0}, {0, 1}, {0, 0}, {0, 0}})));
  AddDiagonalToCopy(CDenseMatrix(4, 2, 1), CDenseMatrix(4, 2, 2), tall);
  EXPECT_THAT(tall, IsMatrix(Matrix({{3, 1}, {1, 3}, {1, 1}, {1, 1}})));
  SetDiagonalProduct(tall, tall, tall);
  EXPECT_THAT(tall, IsMatrix(Matrix({{9, 0}, {0, 9}, {0, 0}, {0, 0}})));
}

TEST(PlanarMatrix, ACombinedTransformActsBeforeTheOldOne) {
  CDenseMatrix m;
  SetPlanarTransform(m, PlanarTransformType::Translation, false, 5, 7);
  SetPlanarTransform(m, PlanarTransformType::Rotation, true, 90, 0);
  EXPECT_THAT(m, IsNearMatrix(Matrix({{0, 1, 5}, {-1, 0, 7}, {0, 0, 1}}), 1e-15));
}

TEST(PlanarMatrix, ARotationHasNoTranslation) {
  for (const double degrees : {30.0, -400.0, kNan, std::numeric_limits<double>::infinity()}) {
    CDenseMatrix m;
    SetPlanarTransform(m, PlanarTransformType::Rotation, false, degrees, 0);
    const double c = std::cos(DegreesToRadians(degrees)), s = std::sin(DegreesToRadians(degrees));
    EXPECT_THAT((std::array{m[0][0], m[0][1], m[1][0], m[1][1]}),
                testing::Pointwise(testing::NanSensitiveDoubleEq(), std::array{c, s, -s, c}))
        << degrees;
    EXPECT_THAT((std::array{m[0][2], m[1][2], m[2][0], m[2][1], m[2][2]}),
                testing::ElementsAre(0, 0, 0, 0, 1))
        << degrees;
  }
}

TEST(PlanarMatrix, MapsAParallelogramOntoItsRectangle) {
  RectangleCorrespondence parallelogram{{{{1, 1}, {3, 1}, {4, 2}, {2, 2}}}, {10, 20}, {14, 23}};
  CDenseMatrix m;
  Point2d shift, centroid;
  ASSERT_EQ(FitAffineToRectangle(m, parallelogram, shift, &centroid), NumericStatus::Done);
  EXPECT_THAT(m, IsMatrix(Matrix({{2, -2}, {0, 3}})));
  EXPECT_EQ(shift, (Point2d{10, 17}));
  EXPECT_EQ(centroid, (Point2d{2.5, 1.5}));

  RectangleCorrespondence line{{{{1, 1}, {2, 1}, {3, 1}, {4, 1}}}, {0, 0}, {1, 1}};
  EXPECT_EQ(FitAffineToRectangle(m, line, shift), NumericStatus::NoConvergence);
}

}  // namespace
}  // namespace qvl::cal
