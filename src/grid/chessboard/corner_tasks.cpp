/*
 * Works out, for one lattice node at a time, a refined position, a score, a ratio to the
 * neighbours' scores or a predicted position, and leaves the lattice as it was. Refining and
 * scoring both begin with EstimateLocalAxes, which needs a usable step along the column and along
 * the row. The comparison looks at scored neighbours only, and the prediction averages positions
 * of confirmed ones. Each function gives an empty optional where its neighbours do not suffice,
 * which keeps that case apart from a real but poor result.
 */
#include "grid/chessboard/corner_tasks.h"

#include <algorithm>
#include <limits>
#include <span>

#include "grid/chessboard/corner_pattern.h"
#include "numeric/scalar.h"

namespace qvl::cal::grid {
namespace {

constexpr double kShortestStep = 4;      // pixels
constexpr double kPredictionBorder = 5;  // pixels

// The second half mirrors the first.
constexpr LatticeKey kNeighbourSteps[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                          {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

// A central difference when both neighbours are equally trusted; otherwise a one-sided one.
std::optional<Point2d> LocalStep(const CornerLattice& lattice, LatticeKey key, LatticeKey step) {
  const CornerNode& node = lattice[key];
  const auto usable = [&](LatticeKey neighbourKey) {
    const CornerNode* neighbour = lattice.Find(neighbourKey, node.state);
    return neighbour != nullptr && SquaredLength(neighbour->position - node.position) >= Square(kShortestStep)
               ? neighbour
               : nullptr;
  };
  const CornerNode* before = usable(key - step);
  const CornerNode* after = usable(key + step);
  if (before != nullptr && after != nullptr) {
    // Where just one side is confirmed, the other is dropped. With the node at x = 100, a
    // confirmed one before it at 80 and an unconfirmed one after it at 126, the step is 20 and not
    // the central 23.
    const bool beforeConfirmed = before->state == CornerNodeState::Confirmed;
    if (beforeConfirmed == (after->state == CornerNodeState::Confirmed))
      return (after->position - before->position) / 2;
    (beforeConfirmed ? after : before) = nullptr;
  }
  if (before != nullptr)
    return node.position - before->position;
  if (after != nullptr)
    return after->position - node.position;
  return std::nullopt;
}

// The mean of one estimate per step: weight * (the node a step ahead) + (1 - weight) * (the one at `other`).
template <typename Other>
std::optional<Point2d> MeanEstimate(const CornerLattice& lattice, LatticeKey key,
                                    std::span<const LatticeKey> steps, double weight, const Other& other) {
  Point2d sum;
  int count = 0;
  // A step counts only if both of its nodes are confirmed, because the weights add up to 1 over
  // the pair.
  for (const LatticeKey step : steps) {
    const CornerNode* first = lattice.FindConfirmed(key + step);
    const CornerNode* second = first != nullptr ? lattice.FindConfirmed(other(step)) : nullptr;
    if (second != nullptr) {
      sum += weight * first->position + (1 - weight) * second->position;
      ++count;
    }
  }
  return count > 0 ? std::optional(sum / count) : std::nullopt;
}

// For a size of 640 this accepts 5 up to, but not including, 635. NaN fails the comparisons and is
// refused.
bool IsClearOfBorder(double position, int64_t size) {
  return position >= kPredictionBorder && position < static_cast<double>(size) - kPredictionBorder;
}

}  // namespace

std::optional<CornerAxes> EstimateLocalAxes(const CornerLattice& lattice, LatticeKey key) {
  const auto column = LocalStep(lattice, key, {.column = 1});
  const auto row = LocalStep(lattice, key, {.row = 1});
  if (!column || !row)
    return std::nullopt;
  return CornerAxes{*column, *row};
}

std::optional<Point2d> RefineCornersTask(const CornerLattice& lattice, CornerRefiner& refiner,
                                         LatticeKey key) {
  const auto axes = EstimateLocalAxes(lattice, key);
  if (!axes)
    return std::nullopt;
  // The optional is filled even if the refiner reports a missing point, so a failed refinement
  // differs from a node that still lacks axes.
  return refiner.RefineCorner(lattice[key].position, *axes).position;
}

std::optional<double> ScoreChessboardCorners(const CornerLattice& lattice, LatticeKey key) {
  const auto axes = EstimateLocalAxes(lattice, key);
  if (!axes)
    return std::nullopt;
  const auto pattern = CornerPattern::Sample(lattice.image, lattice[key].position, *axes);
  // The expected colours follow from the number of steps to the origin, column plus row.
  const Polarity polarity = PolarityAfter(lattice.originPolarity, key.column + key.row);
  return pattern ? pattern->Score(polarity) : -1;
}

std::optional<double> CompareNeighbourScoresTask(const CornerLattice& lattice, LatticeKey key) {
  double best = std::numeric_limits<double>::lowest();
  int count = 0;
  for (const LatticeKey step : kNeighbourSteps) {
    if (const CornerNode* neighbour = lattice.Find(key + step, CornerNodeState::Scored)) {
      best = std::max(best, neighbour->score);
      ++count;
    }
  }
  // A score of 0.6 beside a best neighbour of 0.8 gives 0.75. One scored neighbour alone is not
  // enough for a comparison.
  return count >= 2 ? std::optional(lattice[key].score / best) : std::nullopt;
}

std::optional<Point2d> PredictOpenCornersTask(const CornerLattice& lattice, LatticeKey key) {
  const std::span<const LatticeKey> steps = kNeighbourSteps;
  const auto opposite = [key](LatticeKey step) { return key - step; };
  const auto beyond = [key](LatticeKey step) { return key + step + step; };
  // Midpoints between opposite neighbours come first, and half of the steps cover every pair once.
  // Failing those, a weight of 2 extrapolates from two nodes in line: positions 110 and 120 give 2
  // * 110 - 120 = 100.
  auto position = MeanEstimate(lattice, key, steps.first(steps.size() / 2), 0.5, opposite);
  if (!position)
    position = MeanEstimate(lattice, key, steps, 2, beyond);
  if (!position || !IsClearOfBorder(position->x, lattice.image.width) ||
      !IsClearOfBorder(position->y, lattice.image.height) || lattice[key].history.Holds(*position))
    return std::nullopt;
  return position;
}

}  // namespace qvl::cal::grid
