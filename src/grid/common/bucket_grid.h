/*
 * Sorts points into a table of square cells and answers nearest-point queries from the cells
 * around a position. The constructor sizes the cells and chains the points of each one by index;
 * the searches then only read. A query tries a small reach first and doubles it until a point is
 * accepted or the radius is used up.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/point.h"
#include "foundation/table2d.h"
#include "numeric/point_set.h"

namespace qvl::cal::grid {

// Finite points sorted into square cells, about one to a cell, to find those near a position.
class BucketGrid {
 public:
  explicit BucketGrid(std::vector<Point2d> points)
      : points_(std::move(points)), box_(BoundingBoxOf(points_)), nextInCell_(points_.size()) {
    // The added 1s keep the cell size above zero for points on one line. With 99 points in a box
    // of 99 by 99, cells are sqrt(100 * 100 / 100) = 10 wide, in 11 rows and columns.
    const Point2d size = box_.Size() + Point2d{1, 1};
    cellSize_ = std::sqrt(size.x * size.y / static_cast<double>(points_.size() + 1));
    firstInCell_ = {static_cast<int64_t>(size.y / cellSize_) + 1,
                    static_cast<int64_t>(size.x / cellSize_) + 1, kEnd};
    for (int64_t i = std::ssize(points_) - 1; i >= 0; --i)
      nextInCell_[i] = std::exchange(firstInCell_[RowOf(points_[i].y)][ColumnOf(points_[i].x)], i);
  }

  // The index of the nearest point within the radius whose index is accepted.
  template <typename Accept>
  std::optional<int64_t> Nearest(Point2d position, double radius, Accept accept) const {
    // A hit within a reach is final, since every point that near has been looked at. With cells of
    // 10 and a radius of 35, the reaches are 10, 20 and 35.
    for (double reach = std::min(cellSize_, radius);; reach = std::min(2 * reach, radius)) {
      const std::optional<int64_t> nearest = NearestWithin(position, reach, accept);
      if (nearest || !(reach < radius))
        return nearest;
    }
  }

 private:
  static constexpr int64_t kEnd = -1;

  template <typename Accept>
  std::optional<int64_t> NearestWithin(Point2d position, double reach, Accept accept) const {
    std::optional<int64_t> nearest;
    double least = reach * reach;
    const int64_t lastRow = RowOf(position.y + reach);
    const int64_t firstColumn = ColumnOf(position.x - reach);
    const int64_t lastColumn = ColumnOf(position.x + reach);
    for (int64_t row = RowOf(position.y - reach); row <= lastRow; ++row) {
      for (int64_t column = firstColumn; column <= lastColumn; ++column) {
        for (int64_t i = firstInCell_[row][column]; i != kEnd; i = nextInCell_[i]) {
          if (const double distance = SquaredLength(points_[i] - position); distance <= least && accept(i)) {
            least = distance;
            nearest = i;
          }
        }
      }
    }
    return nearest;
  }

  int64_t RowOf(double y) const { return CellOf(y - box_.low.y, firstInCell_.Rows()); }
  int64_t ColumnOf(double x) const { return CellOf(x - box_.low.x, firstInCell_.Columns()); }
  // Positions outside the box fall into the border cells. The limit comes before the cast, so that
  // a huge offset cannot overflow the integer.
  int64_t CellOf(double offset, int64_t cells) const {
    return offset > 0 ? static_cast<int64_t>(std::min(offset / cellSize_, static_cast<double>(cells - 1)))
                      : 0;
  }

  std::vector<Point2d> points_;
  BoundingBox box_;
  double cellSize_ = 1;
  Table2D<int64_t> firstInCell_;
  std::vector<int64_t> nextInCell_;
};

}  // namespace qvl::cal::grid
