#pragma once

#include <cstdint>
#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/corner_window.h"

namespace qvl::cal::grid {

struct PredictedCorner {
  Point2d position;
  CornerAxes axes;
};

// Where a corner should be, by the perspective that fits the present corners around it. Over so few squares a
// lens hardly distorts. Nothing when they do not determine one.
std::optional<PredictedCorner> PredictFromLocalPerspective(const PointTable2D& corners, int64_t row,
                                                           int64_t column);

}  // namespace qvl::cal::grid
