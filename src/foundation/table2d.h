#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal {

// Rows x columns elements in one row-major block: table[row][column].
template <typename T>
class Table2D {
 public:
  Table2D() = default;
  Table2D(int64_t rows, int64_t columns, const T& value = T())
      : rows_(rows), columns_(columns), elements_(rows * columns, value) {}

  int64_t Rows() const { return rows_; }
  int64_t Columns() const { return columns_; }
  bool Contains(int64_t row, int64_t column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < columns_;
  }

  std::span<T> operator[](int64_t row) { return Elements().subspan(row * columns_, columns_); }
  std::span<const T> operator[](int64_t row) const { return Elements().subspan(row * columns_, columns_); }

  std::span<T> Elements() { return elements_; }
  std::span<const T> Elements() const { return elements_; }

  // With `keep`, the cells that exist in both shapes hold what they held. All others have no defined value.
  void Resize(int64_t rows, int64_t columns, bool keep = false) {
    if (keep) {
      elements_.resize(std::max(rows * columns, rows_ * columns_));
      RelayRows(rows, columns);
    }
    elements_.resize(rows * columns);
    rows_ = rows;
    columns_ = columns;
  }

  void Fill(const T& value) { std::fill(elements_.begin(), elements_.end(), value); }

  friend bool operator==(const Table2D&, const Table2D&) = default;

 private:
  // Moves the rows to a new stride in place, in the order that overwrites none before it has moved.
  void RelayRows(int64_t rows, int64_t columns) {
    const int64_t keptRows = std::min(rows, rows_);
    const auto block = elements_.begin();
    if (columns > columns_) {
      for (int64_t row = keptRows - 1; row > 0; --row)
        std::move_backward(block + row * columns_, block + (row + 1) * columns_,
                           block + row * columns + columns_);
    } else if (columns < columns_) {
      for (int64_t row = 1; row < keptRows; ++row)
        std::move(block + row * columns_, block + row * columns_ + columns, block + row * columns);
    }
  }

  int64_t rows_ = 0;
  int64_t columns_ = 0;
  std::vector<T> elements_;
};

// A lattice of points. A cell that was not measured holds kMissingPoint.
using PointTable2D = Table2D<Point2d>;

constexpr Point2d kMissingPoint = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

constexpr bool IsPresent(Point2d point) { return point != kMissingPoint; }

// False also outside the lattice.
inline bool IsPresent(const PointTable2D& lattice, int64_t row, int64_t column) {
  return lattice.Contains(row, column) && IsPresent(lattice[row][column]);
}

}  // namespace qvl::cal
