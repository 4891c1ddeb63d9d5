/*
 * Finds the nearest stored position by hashing positions into square cells and searching only the
 * cells that the radius reaches. Add files an index into the position list under its cell, and
 * Nearest compares true distances.
 */
#include "grid/chessboard/centre_index.h"

#include <cmath>

namespace qvl::cal::grid {
namespace {

constexpr double kCellSize = 32;  // pixels

// Floor, unlike a plain cast, puts -5 in cell -1 and not in cell 0 with 5.
int64_t CellOf(double position) { return static_cast<int64_t>(std::floor(position / kCellSize)); }

int64_t KeyOf(int64_t column, int64_t row) { return row * INT32_MAX + column; }

}  // namespace

void CentreIndex::Add(Point2d centre) {
  // The size before the append is the new centre's index, so this line must come first.
  cells_.emplace(KeyOf(CellOf(centre.x), CellOf(centre.y)), centres_.size());
  centres_.push_back(centre);
}

std::optional<size_t> CentreIndex::Nearest(Point2d point, double radius) const {
  std::optional<size_t> nearest;
  double least = radius * radius;
  for (int64_t row = CellOf(point.y - radius); row <= CellOf(point.y + radius); ++row) {
    for (int64_t column = CellOf(point.x - radius); column <= CellOf(point.x + radius); ++column) {
      for (auto [entry, end] = cells_.equal_range(KeyOf(column, row)); entry != end; ++entry) {
        const double distance2 = SquaredLength(centres_[entry->second] - point);
        // Entries come in no set order, so ties go to the lower index. Asking for an earlier hit
        // keeps out a centre exactly at the radius.
        if (distance2 < least || (distance2 == least && nearest && entry->second < *nearest)) {
          least = distance2;
          nearest = entry->second;
        }
      }
    }
  }
  return nearest;
}

}  // namespace qvl::cal::grid
