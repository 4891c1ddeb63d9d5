#pragma once

#include <vector>

#include "foundation/graphics_holder.h"
#include "foundation/point.h"
#include "grid/chessboard/square.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// What the test at the rim of a board looks through: the square's outline, enlarged about its centre until
// it runs through the neighbours, drawn as lines and filled from the centre. The fill stops at the lines and
// at the mask's borders.
class SurroundingsMask {
 public:
  // One graphics context serves every square.
  SurroundingsMask();

  // `mask` (binary) covers the part of the image that begins at `offset`; it is cleared first. The square
  // has an outline.
  void Draw(const ChessboardSquare& square, Point2d offset, const core::ImageBufferInfo& mask);

 private:
  CGraphicsContextHolder pen_;
  std::vector<double> startX_, startY_, endX_, endY_;
};

}  // namespace qvl::cal::grid
