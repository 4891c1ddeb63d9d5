// Tests that a table of corners is what it claims to be. Missing corners are allowed.
#pragma once

#include "foundation/table2d.h"

namespace qvl::cal::grid {

// Whether the steps along every row and column change as gently as perspective and a lens can make them.
bool IsSmooth(const PointTable2D& corners);

// Whether steps along rows and columns lead from any corner to every other.
bool IsConnected(const PointTable2D& corners);

// Whether more than half of every row and of every column is present.
bool LinesAreMostlyPresent(const PointTable2D& corners);

int64_t CountPresent(const PointTable2D& corners);

// In square pixels: the cells whose four corners are present.
double CoveredArea(const PointTable2D& corners);

}  // namespace qvl::cal::grid
