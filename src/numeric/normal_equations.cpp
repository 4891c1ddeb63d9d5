/*
 * Accumulates the normal matrix and the gradient block by block, copying each free column of a
 * block into a contiguous row before it enters any product.
 */
#include "numeric/normal_equations.h"

#include <algorithm>

#include "numeric/vector.h"

namespace qvl::cal {
namespace {

constexpr int64_t kRowsPerBlock = 128;  // A block of the Jacobian stays in the first-level cache.

}  // namespace

void NormalEquations::Form(const CDenseMatrix& jacobian, ConstVectorView residuals,
                           std::span<const int64_t> freeColumns) {
  const int64_t freeCount = std::ssize(freeColumns);
  normal.SetMatrixSize(jacobian.cols(), jacobian.cols());
  FillMatrix(normal, 0);
  gradient.assign(jacobian.cols(), 0);
  columnBlock_.SetMatrixSize(freeCount, kRowsPerBlock);

  for (int64_t firstRow = 0; firstRow < jacobian.rows(); firstRow += kRowsPerBlock) {
    // The last block may be shorter: 300 rows give heights 128, 128 and 44.
    const int64_t height = std::min(kRowsPerBlock, jacobian.rows() - firstRow);
    for (int64_t a = 0; a < freeCount; ++a) {
      const int64_t i = freeColumns[a];
      const VectorView column = columnBlock_[a].first(height);
      for (int64_t row = 0; row < height; ++row)
        column[row] = jacobian[firstRow + row][i];

      gradient[i] += DotProduct(column, residuals.subspan(firstRow));
      // Columns up to a are already gathered for this block, so half the products suffice and each
      // is mirrored. The length comes from column, which hides stale values beyond height in
      // columnBlock_[b].
      for (int64_t b = 0; b <= a; ++b) {
        const int64_t j = freeColumns[b];
        normal[j][i] = normal[i][j] += DotProduct(column, columnBlock_[b]);
      }
    }
  }
}

}  // namespace qvl::cal
