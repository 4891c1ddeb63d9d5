/*
 * Moves the nodes of a lattice up through refinement, scoring and comparison with their
 * neighbours. Each stage hands the list of its state to the task pool, takes back one optional
 * result per key in the same order, and lets Settle enter the nodes in their next lists. A pass
 * runs these tests, then predicts positions for open nodes; seed estimates come in only when that
 * yields nothing. All stages share the node table and its lists, which have to agree between
 * stages.
 */
#include "grid/chessboard/corner_passes.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "grid/chessboard/corner_pattern.h"
#include "grid/chessboard/corner_task_pool.h"
#include "grid/chessboard/corner_tasks.h"

namespace qvl::cal::grid {
namespace {

using State = CornerNodeState;

// A rejected node may be predicted again and counts as progress each time, so this cap is what
// guarantees an end.
constexpr int kMostPasses = 50;

struct Tally {
  int64_t promoted = 0;
  int64_t rejected = 0;
};

// Settles the nodes of one state, each with its result. Those without a result stay; those that
// accept(node, result) agrees to move up one state, and the others are open again.
template <typename Result, typename Accept>
Tally Settle(CornerLattice& lattice, State state, const std::vector<std::optional<Result>>& results,
             const Accept& accept) {
  const auto next = static_cast<State>(static_cast<int>(state) + 1);
  // The list is emptied first because Enter may append to this very list. results[i] belongs to
  // keys[i], so the list must not change between the task run and this call.
  const std::vector<LatticeKey> keys = std::exchange(lattice.ListOf(state), {});
  Tally tally;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!results[i]) {
      lattice.Enter(keys[i], state);
    } else if (accept(lattice[keys[i]], *results[i])) {
      lattice.Enter(keys[i], next);
      ++tally.promoted;
    } else {
      lattice.Enter(keys[i], State::Open);
      ++tally.rejected;
    }
  }
  return tally;
}

Tally Refine(CornerLattice& lattice, CornerTaskPool& pool) {
  const auto& positions = pool.RunCornerTasks(
      lattice.refineList, CornerSpread::AcrossThreads,
      [&](CornerRefiner& refiner, LatticeKey key) { return RefineCornersTask(lattice, refiner, key); });
  // This has to precede Settle, which rewrites refineList. A rejected node thus remembers its
  // start, and a refined one both its start and its result.
  for (const LatticeKey key : lattice.refineList)
    lattice[key].history.Record(lattice[key].position);
  return Settle(lattice, State::Predicted, positions, [](CornerNode& node, Point2d position) {
    if (!IsPresent(position))
      return false;
    node.position = position;
    node.history.Record(position);
    return true;
  });
}

Tally Score(CornerLattice& lattice, CornerTaskPool& pool) {
  const auto& scores = pool.RunCornerTasks(
      lattice.scoreList, CornerSpread::AcrossThreads,
      [&](CornerRefiner&, LatticeKey key) { return ScoreChessboardCorners(lattice, key); });
  return Settle(lattice, State::Refined, scores, [](CornerNode& node, double score) {
    node.score = score;
    return score > kLowestCornerScore;
  });
}

Tally Confirm(CornerLattice& lattice, CornerTaskPool& pool, double lowestScoreRatio) {
  const auto& ratios = pool.RunCornerTasks(
      lattice.ratioList, CornerSpread::OnThisThread,
      [&](CornerRefiner&, LatticeKey key) { return CompareNeighbourScoresTask(lattice, key); });
  return Settle(lattice, State::Scored, ratios,
                [=](CornerNode&, double ratio) { return ratio > lowestScoreRatio; });
}

// Returns whether any node was confirmed or rejected.
bool TestCandidates(CornerLattice& lattice, CornerTaskPool& pool, double lowestScoreRatio) {
  const Tally refined = Refine(lattice, pool);
  // Without a newly refined node nothing is scored, and nodes left in scoreList wait for a later
  // pass. The comparison waits for new scores in the same way.
  const Tally scored = refined.promoted > 0 ? Score(lattice, pool) : Tally{};
  const Tally confirmed = scored.promoted > 0 ? Confirm(lattice, pool, lowestScoreRatio) : Tally{};
  return confirmed.promoted + refined.rejected + scored.rejected + confirmed.rejected > 0;
}

bool PredictOpenCorners(CornerLattice& lattice, CornerTaskPool& pool) {
  const auto& positions = pool.RunCornerTasks(
      lattice.openList, CornerSpread::OnThisThread,
      [&](CornerRefiner&, LatticeKey key) { return PredictOpenCornersTask(lattice, key); });
  const auto place = [](CornerNode& node, Point2d position) {
    node.position = position;
    return true;
  };
  return Settle(lattice, State::Open, positions, place).promoted > 0;
}

// Each estimate is offered once, when prediction has come to a halt.
bool InjectSeedEstimates(CornerLattice& lattice) {
  bool injected = false;
  for (const auto& [key, position] : std::exchange(lattice.seedList, {})) {
    CornerNode& node = lattice[key];
    if (node.state == State::Confirmed || node.history.Holds(position))
      continue;
    if (node.state != State::Predicted) {  // which is in the refine list already
      // The last key fills the gap, which changes the order of the list. The search succeeds only
      // while the node stands in the list of its state.
      std::vector<LatticeKey>& list = lattice.ListOf(node.state);
      *std::ranges::find(list, key) = list.back();
      list.pop_back();
      lattice.Enter(key, State::Predicted);
    }
    node.position = position;
    injected = true;
  }
  return injected;
}

}  // namespace

void RunCornerPasses(CornerLattice& lattice, double lowestScoreRatio) {
  CornerTaskPool pool(lattice);
  for (int pass = 0; pass < kMostPasses; ++pass) {
    // Prediction is skipped when the tests confirmed and rejected nothing. Either way, a pass
    // without a new position falls back on the seeds, and ends the loop if they add none.
    const bool predicted =
        TestCandidates(lattice, pool, lowestScoreRatio) && PredictOpenCorners(lattice, pool);
    if (!predicted && !InjectSeedEstimates(lattice))
      break;
  }
}

}  // namespace qvl::cal::grid
