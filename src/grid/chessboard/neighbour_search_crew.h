#pragma once

#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "grid/chessboard/neighbour_search.h"

namespace qvl::cal::grid {

// Neighbour searches side by side, one for each thread that takes part. The caller's thread uses the search
// it lends; the others get searches of their own on first need, which stay for later rounds.
class NeighbourSearchCrew {
 public:
  NeighbourSearchCrew(const core::ImageBufferInfo& image, NeighbourSearch& own, double areaLimit)
      : image_(image), own_(own), areaLimit_(areaLimit) {}

  NeighbourSearch& own() { return own_; }

  // The answer of SearchSquareNeighbours for each square, in the squares' order.
  std::vector<std::optional<SquareList>> SearchEach(std::span<const ChessboardSquare> squares);

 private:
  struct Helper {
    Helper(const core::ImageBufferInfo& image, double areaLimit)
        : extractor(areaLimit), search(image, extractor) {}

    CChessboardSquareExtractor extractor;
    NeighbourSearch search;
  };

  const core::ImageBufferInfo& image_;
  NeighbourSearch& own_;
  double areaLimit_;
  std::deque<Helper> helpers_;  // a deque never moves them
};

}  // namespace qvl::cal::grid
