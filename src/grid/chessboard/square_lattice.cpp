#include "grid/chessboard/square_lattice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <utility>

namespace qvl::cal::grid {
namespace {

using Axes = std::array<Point2d, 4>;

constexpr double kOppositeCosine = -0.9659258262890683;  // of 165 degrees
constexpr double kMostStepDeviation = 0.3;  // of the step that the nearby links lead one to expect

// Two centres closer than this belong to one square.
double SamenessRadius(const ChessboardSquare& square) { return 0.5 * square.sizeA; }

std::optional<double> VectorCosine(Point2d first, Point2d second) {
  const double lengths = Length(first) * Length(second);
  if (lengths == 0)
    return std::nullopt;
  return std::clamp(Dot(first, second) / lengths, -1.0, 1.0);
}

// Ascends clockwise on screen, from up and to the left.
double WrappedAngleOf(Point2d vector) {
  const double angle = std::atan2(vector.y, vector.x);
  return angle < -0.75 * std::numbers::pi ? angle + 2 * std::numbers::pi : angle;
}

bool IsLikeStep(Point2d step, Point2d expected) {
  return Length(step - expected) <= kMostStepDeviation * Length(expected);
}

Point2d Perpendicular(Point2d vector) { return {vector.y, -vector.x}; }

// Of three steps two are opposite. The fourth is opposite to the remaining one.
Point2d FourthStep(const std::vector<Point2d>& steps) {
  size_t pair = 0;
  double smallest = std::numeric_limits<double>::max();
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto cosine = VectorCosine(steps[i], steps[(i + 1) % steps.size()]);
    if (cosine && *cosine < smallest) {
      smallest = *cosine;
      pair = i;
    }
  }
  return -steps[(pair + 2) % steps.size()];
}

Axes CompleteSteps(const std::vector<Point2d>& steps) {
  switch (steps.size()) {
    case 0: return {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    case 1: return {steps[0], Perpendicular(steps[0]), -steps[0], -Perpendicular(steps[0])};
    case 2:
      if (VectorCosine(steps[0], steps[1]) >= kOppositeCosine)
        return {steps[0], steps[1], -steps[0], -steps[1]};
      return {steps[0], steps[1], Perpendicular(steps[0]), -Perpendicular(steps[0])};
    case 3: return {steps[0], steps[1], steps[2], FourthStep(steps)};
    default: return {steps[0], steps[1], steps[2], steps[3]};
  }
}

// The steps up, right, down and left of a square.
Axes InitLatticeAxes(const ChessboardSquare& square, const SquareList& neighbours) {
  std::vector<Point2d> steps;
  for (const ChessboardSquare& neighbour : neighbours)
    steps.push_back(neighbour.centre - square.centre);
  Axes axes = CompleteSteps(steps);
  std::ranges::stable_sort(axes, {}, WrappedAngleOf);
  return axes;
}

}  // namespace

SquareLattice::Direction SquareLattice::OppositeDirection(Direction direction) {
  return kDirections[(direction + 2) % kDirections.size()];
}

LatticeCell SquareLattice::NeighbourCoordinates(LatticeCell coordinates, Direction direction) {
  return {coordinates.column + (direction == kRight) - (direction == kLeft),
          coordinates.row + (direction == kDown) - (direction == kUp)};
}

void SquareLattice::AddSquareToLattice(const ChessboardSquare& square, const SquareList& neighbours) {
  if (entries_.empty()) {
    axes_ = InitLatticeAxes(square, neighbours);
    firstPolarity_ = square.polarity;
  }
  Entry& added = entries_.emplace_back(Entry{.centre = square.centre});
  index_.Add(square.centre);
  for (const ChessboardSquare& neighbour : neighbours) {
    Entry* placed = FindNearestLatticeSquare(neighbour.centre, SamenessRadius(neighbour));
    if (placed == nullptr || placed == &added)
      continue;
    if (const std::optional<Direction> direction = LinkDirection(added, *placed)) {
      SetLink(added, *direction, *placed);
      SetLink(*placed, OppositeDirection(*direction), added);
    }
  }
}

// A square that is displaced from the link loses its link back.
void SquareLattice::SetLink(Entry& from, Direction direction, Entry& to) {
  if (Entry* displaced = from.links[direction]; displaced != nullptr && displaced != &to)
    displaced->links[OppositeDirection(direction)] = nullptr;
  from.links[direction] = &to;
}

SquareLattice::Entry* SquareLattice::FindNearestLatticeSquare(Point2d point, double maximumDistance) {
  const std::optional<size_t> nearest = index_.Nearest(point, maximumDistance);
  return nearest ? &entries_[*nearest] : nullptr;
}

// A link also counts, reversed, for the opposite direction. Null entries are skipped.
void SquareLattice::AccumulateLinkVectors(std::span<const Entry* const> entries, LinkSums& sums) {
  for (const Entry* entry : entries) {
    for (const Direction direction : kDirections) {
      if (entry == nullptr || entry->links[direction] == nullptr)
        continue;
      const Point2d link = entry->links[direction]->centre - entry->centre;
      sums.vectors[direction] += link;
      sums.vectors[OppositeDirection(direction)] -= link;
      ++sums.counts[direction];
      ++sums.counts[OppositeDirection(direction)];
    }
  }
}

// Compares the step between two squares with the links near them, since the board's axes turn with
// perspective. A step that is like none of them leads to a blot or a piece of a fiducial, and as a link it
// would mislead all comparisons after it.
std::optional<SquareLattice::Direction> SquareLattice::LinkDirection(const Entry& from,
                                                                     const Entry& to) const {
  LinkSums sums;
  AccumulateLinkVectors(std::array{&from, &to}, sums);
  if (sums.counts[kRight] == 0 || sums.counts[kDown] == 0) {
    AccumulateLinkVectors(from.links, sums);
    AccumulateLinkVectors(to.links, sums);
  }

  const auto expected = [&](Direction direction) {
    return sums.counts[direction] > 0 ? sums.vectors[direction] / sums.counts[direction] : axes_[direction];
  };
  const Point2d step = to.centre - from.centre;
  const Direction best = std::ranges::min(
      kDirections, {}, [&](Direction direction) { return SquaredLength(step - expected(direction)); });
  if (sums.counts[best] > 0 && !IsLikeStep(step, expected(best)))
    return std::nullopt;
  return best;
}

// Where links contradict each other, the shorter chain from the first square decides, and the links that
// disagree with it are cut.
void SquareLattice::AssignLatticeCoordinates() {
  entries_.front().coordinates = LatticeCell{};
  std::queue<Entry*> queue({&entries_.front()});
  for (; !queue.empty(); queue.pop()) {
    const Entry& entry = *queue.front();
    for (const Direction direction : kDirections) {
      Entry* neighbour = entry.links[direction];
      if (neighbour != nullptr && !neighbour->coordinates) {
        PlaceLatticeNeighbour(*neighbour, NeighbourCoordinates(*entry.coordinates, direction));
        queue.push(neighbour);
      }
    }
  }
}

void SquareLattice::PlaceLatticeNeighbour(Entry& entry, LatticeCell coordinates) {
  entry.coordinates = coordinates;
  for (const Direction direction : kDirections) {
    Entry* linked = entry.links[direction];
    if (linked != nullptr && linked->coordinates &&
        *linked->coordinates != NeighbourCoordinates(coordinates, direction)) {
      entry.links[direction] = nullptr;
      linked->links[OppositeDirection(direction)] = nullptr;
    }
  }
}

// The first square to be placed at the cell, or null.
const SquareLattice::Entry* SquareLattice::FindLatticeSquare(LatticeCell coordinates) const {
  const auto found = std::ranges::find(entries_, std::optional(coordinates), &Entry::coordinates);
  return found != entries_.end() ? &*found : nullptr;
}

const SquareLattice::Entry* SquareLattice::FollowingSquare(const Entry* previous, Direction direction,
                                                           LatticeCell coordinates) const {
  const Entry* linked = previous != nullptr ? previous->links[direction] : nullptr;
  return linked != nullptr ? linked : FindLatticeSquare(coordinates);
}

void SquareLattice::Record(const Entry& square, Point2d& centre, SquareLinks& links) {
  centre = square.centre;
  for (const Direction direction : kDirections) {
    if (const Entry* linked = square.links[direction])
      links[direction] = linked->centre;
  }
}

// Where two squares claim one cell, the one that the links lead to from the cell before it takes it: across
// a row from its first cell, and down from the first cell of the row above.
SquareCentreTable SquareLattice::BuildSquareCentreTable() {
  AssignLatticeCoordinates();
  LatticeCell first;
  LatticeCell last;
  for (const Entry& entry : entries_) {
    if (!entry.coordinates)
      continue;
    const auto [column, row] = *entry.coordinates;
    first = {std::min(first.column, column), std::min(first.row, row)};
    last = {std::max(last.column, column), std::max(last.row, row)};
  }
  firstCell_ = first;

  PointTable2D centres(last.row - first.row + 1, last.column - first.column + 1, kMissingPoint);
  Table2D<SquareLinks> links(centres.Rows(), centres.Columns(),
                             {kMissingPoint, kMissingPoint, kMissingPoint, kMissingPoint});
  const Entry* rowStart = nullptr;
  for (int64_t row = 0; row < centres.Rows(); ++row) {
    rowStart = FollowingSquare(rowStart, kDown, {first.column, first.row + row});
    const Entry* square = rowStart;
    for (int64_t column = 0; column < centres.Columns(); ++column) {
      if (column > 0)
        square = FollowingSquare(square, kRight, {first.column + column, first.row + row});
      if (square != nullptr)
        Record(*square, centres[row][column], links[row][column]);
    }
  }
  return {std::move(centres), PolarityAfter(firstPolarity_, first.row + first.column), std::move(links)};
}

SquareCentreTable SquareLattice::WalkWindow(const GridPlacement& window) const {
  const LatticeCell first = {firstCell_.column + window.firstColumn, firstCell_.row + window.firstRow};
  PointTable2D centres(window.size.rows, window.size.columns, kMissingPoint);
  Table2D<SquareLinks> links(centres.Rows(), centres.Columns(),
                             {kMissingPoint, kMissingPoint, kMissingPoint, kMissingPoint});
  for (int64_t row = 0; row < centres.Rows(); ++row) {
    const Entry* square = nullptr;
    for (int64_t column = 0; column < centres.Columns(); ++column) {
      square = FollowingSquare(square, kRight, {first.column + column, first.row + row});
      if (square != nullptr)
        Record(*square, centres[row][column], links[row][column]);
    }
  }
  return {std::move(centres), PolarityAfter(firstPolarity_, first.row + first.column), std::move(links)};
}

SquareLattice GrowSquareLattice(NeighbourSearchCrew& searches, const ChessboardSquare& seed) {
  SquareLattice lattice;
  if (const std::optional<ChessboardSquare> start = searches.own().DescribeSeed(seed)) {
    searches.VisitBreadthFirst(*start, SamenessRadius,
                               [&](const ChessboardSquare& square, const SquareList& neighbours) {
                                 lattice.AddSquareToLattice(square, neighbours);
                               });
  }
  return lattice;
}

}  // namespace qvl::cal::grid
