#pragma once

#include <cstdint>

#include "api/context/types.h"
#include "foundation/point.h"

namespace qvl::cal {

// The grid type of QcalGrid: a kind of grid, plus flags.
class GridType {
 public:
  // Q_DEFAULT, and flags without a kind, mean a grid of dots.
  constexpr explicit GridType(int64_t bits = Q_DEFAULT) : bits_(bits == Q_DEFAULT ? Q_DOT_GRID : bits) {}

  constexpr bool IsChessboard() const { return Has(Q_CHESSBOARD_GRID); }
  constexpr GridKind Kind() const { return IsChessboard() ? GridKind::Chessboard : GridKind::Dots; }
  constexpr bool HasCounterClockwiseYAxis() const { return Has(Q_Y_AXIS_COUNTER_CLOCKWISE); }
  constexpr bool HasClockwiseYAxis() const { return Has(Q_Y_AXIS_CLOCKWISE); }
  constexpr bool HasPlainDotSearch() const { return Has(Q_PLAIN_DOT_SEARCH); }

  constexpr bool IsValid() const {
    return bits_ != 0 && (bits_ & ~kKnownBits) == 0 && !(Has(Q_DOT_GRID) && IsChessboard()) &&
           !(HasCounterClockwiseYAxis() && HasClockwiseYAxis());
  }

 private:
  static constexpr int64_t kKnownBits =
      Q_DOT_GRID | Q_CHESSBOARD_GRID | Q_Y_AXIS_COUNTER_CLOCKWISE | Q_Y_AXIS_CLOCKWISE | Q_PLAIN_DOT_SEARCH;

  constexpr bool Has(int64_t bit) const { return (bits_ & bit) != 0; }

  int64_t bits_;
};

// A calibration grid as the caller of QcalGrid describes it.
struct GridDescription {
  Point3d offset;            // the world position of the grid's origin
  int64_t rows = 0;          // Q_UNKNOWN for a partial grid
  int64_t columns = 0;       // likewise
  double rowSpacing = 0;     // the world distance between two rows, or Q_FROM_FIDUCIAL
  double columnSpacing = 0;  // likewise
  GridType type;
};

}  // namespace qvl::cal
