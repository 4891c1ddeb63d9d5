#include "numeric/dense_matrix.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "matrix_testing.h"
#include "numeric/angle.h"
#include "numeric/diagonal_matrix.h"
#include "numeric/planar_matrix.h"
#include "numeric/row_pointer_matrix.h"

namespace qvl::cal {
namespace {

constexpr double kUnitRoundoff = 0x1p-53;

// The rounding bound of a sum of n terms in any order, relative to the sum of their magnitudes.
double Gamma(int64_t n) { return n * kUnitRoundoff / (1 - n * kUnitRoundoff); }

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

// Every product is also given the shape that it has. An output that has it already keeps its storage, and
// gets exactly what the plain loops give, in the order (row, inner index, column).
TEST(DenseMatrix, AnOutputOfTheProductsShapeKeepsItsStorageAndGetsThePlainSums) {
  const CDenseMatrix a = RandomMatrix(3, 5, 1), b = RandomMatrix(5, 4, 2), tall = RandomMatrix(5, 3, 3);
  CDenseMatrix affine = RandomMatrix(5, 5, 4);
  SetMatrixRow(affine, std::vector{0.0, 0.0, 0.0, 0.0, 1.0}, 4);
  const auto plain = [](const CDenseMatrix& left, const CDenseMatrix& right, bool transposeLeft) {
    const int64_t rows = transposeLeft ? left.cols() : left.rows();
    const int64_t inner = transposeLeft ? left.rows() : left.cols();
    CDenseMatrix product(rows, right.cols());
    for (int64_t i = 0; i < rows; ++i) {
      for (int64_t k = 0; k < inner; ++k) {
        for (int64_t j = 0; j < right.cols(); ++j)
          product[i][j] += (transposeLeft ? left[k][i] : left[i][k]) * right[k][j];
      }
    }
    return product;
  };
  CDenseMatrix outer(3, 4);
  for (int64_t i = 0; i < 3; ++i) {
    for (int64_t j = 0; j < 4; ++j)
      outer[i][j] = a[i][0] * b[0][j];
  }
  CDenseMatrix transposed(5, 3);
  for (int64_t i = 0; i < 3; ++i) {
    for (int64_t j = 0; j < 5; ++j)
      transposed[j][i] = a[i][j];
  }
  const struct {
    const char* name;
    std::function<void(CDenseMatrix&)> form;
    CDenseMatrix expected;
  } cases[] = {
      {"MultiplyMatrices", [&](CDenseMatrix& c) { MultiplyMatrices(a, b, c); }, plain(a, b, false)},
      {"TransposeMultiply", [&](CDenseMatrix& c) { TransposeMultiply(tall, b, c); }, plain(tall, b, true)},
      {"MultiplySymmetricProduct",
       [&](CDenseMatrix& c) { MultiplySymmetricProduct(Transposed(tall), tall, c); },
       plain(tall, tall, true)},
      {"MultiplyAffine", [&](CDenseMatrix& c) { MultiplyAffine(affine, b, c); }, plain(affine, b, false)},
      {"OuterProduct", [&](CDenseMatrix& c) { OuterProduct(GetColumn(a, 0), b[0], c); }, outer},
      {"TransposeMatrix", [&](CDenseMatrix& c) { TransposeMatrix(a, c); }, transposed},
  };
  for (const auto& [name, form, expected] : cases) {
    CDenseMatrix output(expected.rows(), expected.cols(), kNan);
    const double* const storage = output.Elements().data();
    form(output);
    EXPECT_THAT(output, IsMatrix(expected)) << name;
    EXPECT_EQ(output.Elements().data(), storage) << name;
    CDenseMatrix empty;
    form(empty);
    EXPECT_THAT(empty, IsMatrix(expected)) << name;
  }
}

TEST(DenseMatrixDeathTest, AnElementCountBeyondAnyMemoryEndsTheProcess) {
  // 2^32 x 2^32 elements would wrap round to none.
  EXPECT_EXIT(CDenseMatrix(int64_t{1} << 32, int64_t{1} << 32), testing::ExitedWithCode(1),
              "Fatal memory error. Not enough heap memory to process.");
}

// Partial sums round differently from a plain loop. Either way a sum of n products stays within
// gamma(n) = n u / (1 - n u) of the sum of their magnitudes, u = 2^-53, so the two sums stay within twice
// that of each other.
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
      double plain = 0;
      for (int64_t i = 0; i < n; ++i)
        plain += a[row][i] * x[i];
      const double gamma = Gamma(n);
      const long double bound = (gamma + n * std::ldexp(1.0, -63)) * magnitude;
      EXPECT_LE(std::abs(y[row] - exact), bound) << n << " terms, row " << row;
      EXPECT_LE(std::abs(DotProduct(a[row], x) - exact), bound) << n << " terms, row " << row;
      EXPECT_LE(std::abs(DotProduct(a[row], x) - plain), 2 * gamma * static_cast<double>(magnitude))
          << n << " terms, row " << row;
    }
    // Squares are never negative: the sum of the squares, taken row by row or otherwise, is within gamma of
    // its exact value relative to it, and the root within half of that and one more rounding.
    double squares = 0;
    for (int64_t row = 0; row < a.rows(); ++row) {
      for (const double element : a[row])
        squares += element * element;
    }
    const double norm = std::sqrt(squares);
    EXPECT_LE(std::abs(FrobeniusNorm(a) - norm), (Gamma(3 * n) + 2 * kUnitRoundoff) * norm) << n;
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

// The diagonal positions step by cols + 1 through the storage, so that in a matrix two rows taller than wide
// they wrap to (3, 0). A diagonal written into an operand is formed before the rest is cleared.
TEST(DenseMatrix, TheDiagonalPositionsOfATallMatrixWrapIntoItsLaterRows) {
  CDenseMatrix tall(4, 2, 7);
  SetIdentity(tall);
  EXPECT_THAT(tall, IsMatrix(Matrix({{1, 0}, {0, 1}, {0, 0}, {1, 0}})));
  AddDiagonalToCopy(CDenseMatrix(4, 2, 1), CDenseMatrix(4, 2, 2), tall);
  EXPECT_THAT(tall, IsMatrix(Matrix({{3, 1}, {1, 3}, {1, 1}, {3, 1}})));
  SetDiagonalProduct(tall, tall, tall);
  EXPECT_THAT(tall, IsMatrix(Matrix({{9, 0}, {0, 9}, {0, 0}, {9, 0}})));
  EXPECT_EQ(DiagonalDeterminant(tall), 729);
}

TEST(PlanarMatrix, ACombinedTransformActsBeforeTheOldOne) {
  CDenseMatrix m;
  SetPlanarTransform(m, PlanarTransformType::Translation, false, 5, 7);
  SetPlanarTransform(m, PlanarTransformType::Rotation, true, 90, 0);
  EXPECT_THAT(m, IsNearMatrix(Matrix({{0, 1, 5}, {-1, 0, 7}, {0, 0, 1}}), 1e-15));
}

// A matrix of another shape holds no planar transform: it starts as the identity, not as its old storage read
// as 3 x 3.
TEST(PlanarMatrix, AMatrixOfAnotherShapeStartsAsTheIdentity) {
  const CDenseMatrix translation = Matrix({{1, 0, 5}, {0, 1, 7}, {0, 0, 1}});
  for (const CDenseMatrix& start : {CDenseMatrix::Identity(4), CDenseMatrix(2, 3, 9), CDenseMatrix()}) {
    CDenseMatrix combined = start, unknown = start;
    SetPlanarTransform(combined, PlanarTransformType::Translation, true, 5, 7);
    EXPECT_THAT(combined, IsMatrix(translation));
    SetPlanarTransform(unknown, static_cast<PlanarTransformType>(6), false, 0, 0);
    EXPECT_THAT(unknown, IsMatrix(CDenseMatrix::Identity(3)));
  }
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
