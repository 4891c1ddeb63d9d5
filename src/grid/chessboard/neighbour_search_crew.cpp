#include "grid/chessboard/neighbour_search_crew.h"

#include "grid/chessboard/thread_crew.h"

namespace qvl::cal::grid {

std::vector<std::optional<SquareList>> NeighbourSearchCrew::SearchEach(
    std::span<const ChessboardSquare> squares) {
  std::vector<std::optional<SquareList>> answers(squares.size());
  const ThreadCrew crew(std::ssize(squares));
  while (std::ssize(helpers_) < crew.threadCount() - 1)
    helpers_.emplace_back(image_, areaLimit_);
  crew.Run(std::ssize(squares), [&](int64_t thread, int64_t i) {
    answers[i] = (thread == 0 ? own_ : helpers_[thread - 1].search).SearchSquareNeighbours(squares[i]);
  });
  return answers;
}

}  // namespace qvl::cal::grid
