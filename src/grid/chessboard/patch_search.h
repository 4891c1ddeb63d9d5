#pragma once

#include <vector>

#include "grid/chessboard/square_extractor.h"
#include "grid/chessboard/square_lattice.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Finds every dark square that has four true corners, and returns each with the eight squares around it. One
// such patch is enough for a lattice of corners to grow from.
//
// It thresholds locally and at several scales, so it finds boards that are small, dim, noisy or outnumbered
// by clutter, where a search from the most typical blob of one threshold fails. Large squares come first.
std::vector<SquareCentreTable> FindBoardPatches(const core::ImageBufferInfo& image,
                                                CChessboardSquareExtractor& extractor);

}  // namespace qvl::cal::grid
