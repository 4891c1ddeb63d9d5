/*
 * Resizes a 3 x 4 table to every shape from 0 x 0 to 6 x 7, so that each dimension shrinks, stays
 * and grows in combination with the other.
 */
#include "foundation/table2d.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qvl::cal {
namespace {

TEST(Table2D, KeepsTheCommonCellsThroughAnyChangeOfShape) {
  Table2D<int> original(3, 4);
  // Distinct values from 1 to 12 show up a cell that has moved.
  std::iota(original.Elements().begin(), original.Elements().end(), 1);
  for (int64_t rows = 0; rows <= 6; ++rows) {
    for (int64_t columns = 0; columns <= 7; ++columns) {
      Table2D<int> table = original;
      table.Resize(rows, columns, /*keep=*/true);
      ASSERT_EQ(std::ssize(table.Elements()), rows * columns);
      for (int64_t row = 0; row < std::min(rows, original.Rows()); ++row) {
        for (int64_t column = 0; column < std::min(columns, original.Columns()); ++column)
          ASSERT_EQ(table[row][column], original[row][column]) << rows << " x " << columns;
      }
    }
  }
}

}  // namespace
}  // namespace qvl::cal
