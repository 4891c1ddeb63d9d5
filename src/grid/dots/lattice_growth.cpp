#include "grid/dots/lattice_growth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "grid/common/bucket_grid.h"
#include "grid/dots/lattice_ordering.h"

namespace qvl::cal::grid {
namespace {

// How far from its expected place a neighbour may lie, in lattice steps.
constexpr double kStepTolerance = 0.3;

// Neighbours in a lattice may differ this much in radius, since many grids mark a corner with a larger dot.
// Those that start one must be more alike.
constexpr double kNeighbourRadiusRatio = 2.7;
constexpr double kSeedRadiusRatio = 1.4;

// Neighbouring dots are foreshortened alike: seen so that one is round, the other is no longer than this.
constexpr double kRelativeElongation = 1.5;

// Square pixels added to every spread before shapes are compared, for the coarseness of a small blob.
constexpr double kShapeBlur = 0.5;

constexpr double kWidestSpacingInRadii = 60;

// The two shortest steps of any lattice are 60 to 120 degrees apart.
constexpr double kLeastSineBetweenSteps = 0.6;

// A lattice that starts among clutter may reach the grid askew, so its dots get another chance as seeds.
constexpr int kAttemptsPerDot = 3;

// Whole steps along the two axes of a growing lattice.
struct Site {
  int32_t u = 0;
  int32_t v = 0;

  friend bool operator<(Site a, Site b) { return a.u != b.u ? a.u < b.u : a.v < b.v; }
  friend Site operator+(Site a, Site b) { return {a.u + b.u, a.v + b.v}; }
  friend Site operator*(int64_t n, Site a) {
    return {static_cast<int32_t>(n * a.u), static_cast<int32_t>(n * a.v)};
  }
};

constexpr std::array<Site, 2> kAxes = {{{1, 0}, {0, 1}}};

// The image vector of one step along each axis; the second lies clockwise of the first.
using Steps = std::array<Point2d, 2>;

// Which dot lies at each site.
using Patch = std::map<Site, int64_t>;

bool AreAlike(const GridDot& first, const GridDot& second, double radiusRatio) {
  const Spread a = {first.spread.xx + kShapeBlur, first.spread.xy, first.spread.yy + kShapeBlur};
  const Spread b = {second.spread.xx + kShapeBlur, second.spread.xy, second.spread.yy + kShapeBlur};
  const double areaRatio = std::sqrt(a.Determinant() / b.Determinant());
  if (std::max(areaRatio, 1 / areaRatio) > radiusRatio * radiusRatio)
    return false;
  // With e the relative elongation, the trace of a^-1 b over the root of its determinant is e + 1 / e.
  const double trace = a.xx * b.yy + a.yy * b.xx - 2 * a.xy * b.xy;
  return trace / (areaRatio * b.Determinant()) <= kRelativeElongation + 1 / kRelativeElongation;
}

class PatchGrower {
 public:
  explicit PatchGrower(std::span<const GridDot> dots)
      : dots_(dots), buckets_(CentresOf(dots)), taken_(dots.size()) {}

  // Breadth first, so that the steps are always taken from sites close by. Empty when the seed starts no
  // lattice.
  Patch Grow(int64_t seed) {
    const std::optional<Steps> firstSteps = FindFirstSteps(seed);
    if (!firstSteps)
      return {};
    patch_ = {{Site{}, seed}};
    taken_[seed] = true;
    std::vector<std::pair<Site, Steps>> queue = {{Site{}, *firstSteps}};
    for (size_t next = 0; next < queue.size(); ++next) {
      const auto [site, inherited] = queue[next];
      for (size_t axis = 0; axis < kAxes.size(); ++axis) {
        for (const int sign : {1, -1}) {
          const Site target = site + sign * kAxes[axis];
          if (patch_.contains(target))
            continue;
          const Steps steps = {StepNear(site, 0).value_or(inherited[0]),
                               StepNear(site, 1).value_or(inherited[1])};
          const GridDot& from = dots_[patch_[site]];
          if (const auto dot =
                  FindDotAt(from.centre + sign * steps[axis], steps, from, kNeighbourRadiusRatio)) {
            patch_[target] = *dot;
            taken_[*dot] = true;
            queue.emplace_back(target, steps);
          }
        }
      }
    }
    for (const auto& [site, dot] : patch_)
      taken_[dot] = false;
    return std::move(patch_);
  }

 private:
  // To the nearest dot like the seed and to the nearest off that line, if a fourth closes the cell.
  std::optional<Steps> FindFirstSteps(int64_t seed) const {
    const GridDot& dot = dots_[seed];
    const double reach = kWidestSpacingInRadii * dot.Radius();
    const auto isAlike = [&](int64_t i) { return i != seed && AreAlike(dot, dots_[i], kSeedRadiusRatio); };
    const auto first = buckets_.Nearest(dot.centre, reach, isAlike);
    if (!first)
      return std::nullopt;
    const Point2d along = dots_[*first].centre - dot.centre;
    const auto second = buckets_.Nearest(dot.centre, reach, [&](int64_t i) {
      const Point2d step = dots_[i].centre - dot.centre;
      return Cross(along, step) > kLeastSineBetweenSteps * Length(along) * Length(step) && isAlike(i);
    });
    if (!second)
      return std::nullopt;
    const Steps steps = {along, dots_[*second].centre - dot.centre};
    if (!FindDotAt(dot.centre + steps[0] + steps[1], steps, dot, kSeedRadiusRatio))
      return std::nullopt;
    return steps;
  }

  // The step between two placed dots at the site, or else in a line beside it.
  std::optional<Point2d> StepNear(Site site, size_t axis) const {
    for (const int aside : {0, 1, -1}) {
      for (const int back : {-1, 0}) {
        const Site start = site + aside * kAxes[1 - axis] + back * kAxes[axis];
        const auto from = patch_.find(start);
        const auto to = from == patch_.end() ? from : patch_.find(start + kAxes[axis]);
        if (to != patch_.end())
          return dots_[to->second].centre - dots_[from->second].centre;
      }
    }
    return std::nullopt;
  }

  std::optional<int64_t> FindDotAt(Point2d expected, const Steps& steps, const GridDot& neighbour,
                                   double radiusRatio) const {
    const double cellArea = Cross(steps[0], steps[1]);
    const double reach = kStepTolerance * (Length(steps[0]) + Length(steps[1]));
    return buckets_.Nearest(expected, reach, [&](int64_t i) {
      const Point2d miss = dots_[i].centre - expected;
      const Point2d missInSteps = {Cross(miss, steps[1]), Cross(steps[0], miss)};  // times the cell's area
      return !taken_[i] && Length(missInSteps) < kStepTolerance * cellArea &&
             AreAlike(neighbour, dots_[i], radiusRatio);
    });
  }

  std::span<const GridDot> dots_;
  BucketGrid buckets_;
  std::vector<bool> taken_;
  Patch patch_;
};

// Where a grid lies in a patch. In an oblique view its rows need not follow the patch's shortest steps.
struct Placement {
  Site first, alongRow, alongColumn;

  Site At(int64_t row, int64_t column) const { return first + column * alongRow + row * alongColumn; }
};

bool IsFilled(const Patch& patch, const Placement& placement, int64_t rows, int64_t columns) {
  for (int64_t row = rows - 1; row >= 0; --row) {
    for (int64_t column = columns - 1; column >= 0; --column) {
      if (!patch.contains(placement.At(row, column)))
        return false;
    }
  }
  return true;
}

// The pairs of short directions that span the whole lattice, the second clockwise of the first.
std::vector<std::array<Site, 2>> ListGridAxes() {
  constexpr std::array<Site, 8> kDirections = {
      {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}, {1, 2}, {1, -2}}};
  std::vector<std::array<Site, 2>> pairs;
  for (const Site first : kDirections) {
    for (const Site second : kDirections) {
      if (const int32_t turn = first.u * second.v - first.v * second.u; std::abs(turn) == 1)
        pairs.push_back({first, turn * second});
    }
  }
  return pairs;
}

std::optional<Placement> FindOnlyPlacement(const Patch& patch, int64_t rows, int64_t columns) {
  const int timesFound = rows == columns ? 2 : 1;  // a square grid is met again after a quarter turn
  int count = 0;
  std::optional<Placement> found;
  for (const auto& [alongRow, alongColumn] : ListGridAxes()) {
    for (const auto& [site, dot] : patch) {
      const Placement placement = {site, alongRow, alongColumn};
      if (!IsFilled(patch, placement, rows, columns))
        continue;
      if (++count > timesFound)
        return std::nullopt;
      found = placement;
    }
  }
  return found;
}

std::optional<DotLattice> CutOutGrid(const Patch& patch, std::span<const GridDot> dots, int64_t rows,
                                     int64_t columns) {
  // Strays may happen to continue a grid, but with many of them it is a piece of some larger pattern.
  const int64_t strays = std::ssize(patch) - rows * columns;
  if (strays < 0 || strays > rows * columns / 2)
    return std::nullopt;
  const std::optional<Placement> placement = FindOnlyPlacement(patch, rows, columns);
  if (!placement)
    return std::nullopt;
  DotLattice lattice(rows, columns);
  for (int64_t row = 0; row < rows; ++row) {
    for (int64_t column = 0; column < columns; ++column)
      lattice[row][column] = dots[patch.at(placement->At(row, column))];
  }
  return StartAtTopLeft(lattice);
}

}  // namespace

std::optional<DotLattice> GrowDotLattice(std::span<const GridDot> dots, int64_t rows, int64_t columns,
                                         const std::function<bool(const DotLattice&)>& accept) {
  if (std::ssize(dots) < rows * columns)
    return std::nullopt;
  std::vector<int64_t> seeds(dots.size());
  std::iota(seeds.begin(), seeds.end(), 0);
  std::stable_sort(seeds.begin(), seeds.end(),
                   [&](int64_t a, int64_t b) { return dots[a].area > dots[b].area; });

  PatchGrower grower(dots);
  std::vector<int> attempts(dots.size());
  for (const int64_t seed : seeds) {
    if (attempts[seed] >= kAttemptsPerDot)
      continue;
    const Patch patch = grower.Grow(seed);
    if (std::optional<DotLattice> lattice = CutOutGrid(patch, dots, rows, columns);
        lattice && accept(*lattice))
      return lattice;
    for (const auto& [site, dot] : patch)
      ++attempts[dot];
  }
  return std::nullopt;
}

}  // namespace qvl::cal::grid
