#pragma once

#include <array>
#include <cstdint>

#include "foundation/point.h"
#include "foundation/wide_string.h"

namespace qvl::cal {

// What the code printed on a chessboard says, and where it was found.
struct GridFiducialContent {
  int32_t unitIndex = 0;     // km, m, cm, mm, um, miles, ft, in, mils
  int64_t columnOffset = 0;  // of the block's origin corner in the whole grid
  int64_t rowOffset = 0;
  double columnSpacing = 0;
  double rowSpacing = 0;
  int64_t mirrorFlag = 0;  // Q_FIDUCIAL_MIRRORED or Q_FIDUCIAL_UNMIRRORED
  CQVLString text;
  std::array<Point2d, 4> outline{};  // the block's corners in pixels, in order around it
};

}  // namespace qvl::cal
