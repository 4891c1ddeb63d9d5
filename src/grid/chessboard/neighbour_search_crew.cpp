#include "grid/chessboard/neighbour_search_crew.h"

#include <atomic>

#include "foundation/error_report.h"
#include "foundation/setting_guard.h"
#include "platform/tasks/tasks.h"

namespace qvl::cal::grid {

std::vector<std::optional<SquareList>> NeighbourSearchCrew::SearchEach(
    std::span<const ChessboardSquare> squares) {
  std::vector<std::optional<SquareList>> answers(squares.size());
  const ApplicationSettingEnableGuard multiProcessing;
  const tasks::TaskGroup group = tasks::Reserve(std::ssize(squares));
  // Made here, since a worker's reports would not reach the caller.
  while (std::ssize(helpers_) < group.threadCount() - 1)
    helpers_.emplace_back(image_, areaLimit_);

  std::atomic<size_t> next = 0;
  std::atomic<bool> outOfMemory = false;
  group.Run([&](int64_t thread) {
    NeighbourSearch& search = thread == 0 ? own_ : helpers_[thread - 1].search;
    try {
      for (size_t i = next++; i < squares.size(); i = next++)
        answers[i] = search.SearchSquareNeighbours(squares[i]);
    } catch (const WorkImageUnavailable&) {
      if (thread == 0)
        throw;
      outOfMemory = true;
    }
  });
  if (outOfMemory) {
    core::ReportError(nullptr, ErrorCode::NotEnoughMemory, u"Not enough host memory to allocate the buffer.");
    throw WorkImageUnavailable();
  }
  return answers;
}

}  // namespace qvl::cal::grid
