#pragma once

#include <cstdint>
#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/corner_window.h"

namespace qvl::cal::grid {

struct PredictedCorner {
  Point2d position;
  CornerAxes axes;
  double scatter = 0;  // pixels: how far the corners that it rests on lie from their own perspective

  // Whether a measurement lies within this share of the tolerance, which grows with the scatter.
  bool Admits(Point2d measured, double share = 1) const;
};

// Where a corner should be, by the perspective that fits the other corners around it. Over so few squares a
// lens hardly distorts. Nothing when they do not determine one.
std::optional<PredictedCorner> PredictFromLocalPerspective(const PointTable2D& corners, int64_t row,
                                                           int64_t column);

}  // namespace qvl::cal::grid
