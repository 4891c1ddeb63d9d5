#pragma once

#include <vector>

#include "grid/chessboard/corner_window.h"
#include "grid/chessboard/square_extractor.h"
#include "grid/chessboard/square_lattice.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// A square with four true corners. That is enough for a lattice of corners to grow from.
struct BoardPatch {
  Point2d centre;
  CornerAxes axes;
  Polarity polarity = Polarity::Dark;

  // The square and the eight around it.
  SquareCentreTable Squares() const;
};

// Thresholds locally and at several scales, and so finds boards that are small, dim, noisy or outnumbered by
// clutter, where the most typical blob of one threshold is no square of theirs. Large squares come first. The
// scales and colours are searched side by side.
std::vector<BoardPatch> FindBoardPatches(const core::ImageBufferInfo& image, ExtractorSet& extractors);

}  // namespace qvl::cal::grid
