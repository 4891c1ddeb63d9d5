#include "numeric/dense_matrix.h"

#include "matrix_testing.h"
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
