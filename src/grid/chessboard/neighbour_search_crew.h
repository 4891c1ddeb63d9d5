#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "grid/chessboard/neighbour_search.h"
#include "platform/tasks/function_ref.h"

namespace qvl::cal::grid {

// Neighbour searches side by side, one for each thread that takes part. The caller's thread uses the search
// it lends; the others get searches of their own on first need, which stay for later growths.
class NeighbourSearchCrew {
 public:
  NeighbourSearchCrew(const core::ImageBufferInfo& image, NeighbourSearch& own, double areaLimit)
      : image_(image), own_(own), areaLimit_(areaLimit) {}

  NeighbourSearch& own() { return own_; }

  // Visits squares breadth-first from `start`: the squares of each answer join the queue, and a square is
  // searched unless its centre lies less than sameness(square) away from that of a square searched before
  // it. `take` receives each accepted square with its answer in the queue's order, one at a time, just as
  // one thread would give them.
  void VisitBreadthFirst(const ChessboardSquare& start, double (*sameness)(const ChessboardSquare&),
                         tasks::FunctionRef<const ChessboardSquare&, const SquareList&> take);

 private:
  struct Helper {
    Helper(const core::ImageBufferInfo& image, double areaLimit)
        : extractor(areaLimit), search(image, extractor) {}

    CChessboardSquareExtractor extractor;
    NeighbourSearch search;
  };

  NeighbourSearch& SearchOf(int64_t thread) { return thread == 0 ? own_ : helpers_[thread - 1].search; }

  const core::ImageBufferInfo& image_;
  NeighbourSearch& own_;
  double areaLimit_;
  std::deque<Helper> helpers_;  // a deque never moves them
};

}  // namespace qvl::cal::grid
