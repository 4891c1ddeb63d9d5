#include "grid/dots/lattice_evidence.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "grid/lattice_turn.h"

namespace qvl::cal::grid {
namespace {

constexpr std::array<Point2d, 8> kAround = {
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

// Where a dot's ink is sampled, as a share of its radius: clear of its rim, and of a mark in its middle.
constexpr double kInkRadius = 0.6;

// Shares of a dot's contrast. Below the first, the ground beside it is more ink; above the second, the place
// one step beyond the lattice holds another dot.
constexpr double kLeastGapContrast = 0.2;
constexpr double kLeastFurtherDotContrast = 0.4;

// A place where a dot is, or would be, and the lattice steps there.
struct Place {
  Point2d centre, alongRow, alongColumn;
  Spread spread;
};

// By how much the ground half a step away, in each direction of kAround, is brighter than the dot's ink.
using Contrasts = std::array<double, kAround.size()>;

bool IsInside(const core::ImageBufferInfo& grey, Point2d p) {
  return p.x >= 0 && p.y >= 0 && p.x <= static_cast<double>(grey.width - 1) &&
         p.y <= static_cast<double>(grey.height - 1);
}

double Sample(const core::ImageBufferInfo& grey, Point2d p) {
  const auto nearest = [](double value, int64_t size) {
    return std::lround(std::clamp(value, 0.0, static_cast<double>(size - 1)));
  };
  return grey.Row<uint8_t>(nearest(p.y, grey.height))[nearest(p.x, grey.width)];
}

// Negated for bright dots, whose `sign` is -1.
Contrasts MeasureContrasts(const core::ImageBufferInfo& grey, const Place& place, double sign) {
  double ink = 0;
  for (const Point2d direction : kAround)
    ink += Sample(grey, place.centre + kInkRadius * place.spread.RimOffset(direction / Length(direction)));
  ink /= kAround.size();

  Contrasts contrasts;
  std::transform(kAround.begin(), kAround.end(), contrasts.begin(), [&](Point2d direction) {
    const Point2d offset = direction.x * place.alongRow + direction.y * place.alongColumn;
    return sign * (Sample(grey, place.centre + offset / 2) - ink);
  });
  return contrasts;
}

double Median(Contrasts contrasts) {
  std::sort(contrasts.begin(), contrasts.end());
  return (contrasts[contrasts.size() / 2 - 1] + contrasts[contrasts.size() / 2]) / 2;
}

Place PlaceOf(const DotLattice& lattice, int64_t row, int64_t column) {
  const int64_t r = std::min(row, lattice.Rows() - 2);
  const int64_t c = std::min(column, lattice.Columns() - 2);
  return {lattice[row][column].centre, lattice[row][c + 1].centre - lattice[row][c].centre,
          lattice[r + 1][column].centre - lattice[r][column].centre, lattice[row][column].spread};
}

// 1 for dark dots and -1 for bright ones.
double ContrastSign(const core::ImageBufferInfo& grey, const DotLattice& lattice) {
  double sum = 0;
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column)
      sum += Median(MeasureContrasts(grey, PlaceOf(lattice, row, column), 1));
  }
  return sum < 0 ? -1 : 1;
}

// Whether most cells have bare ground in the middle of their top side, of their left side, and of themselves.
bool AreGapsClear(const core::ImageBufferInfo& grey, const DotLattice& lattice, double sign) {
  std::array<int64_t, 3> inked = {};  // the first three directions of kAround
  for (int64_t row = 0; row + 1 < lattice.Rows(); ++row) {
    for (int64_t column = 0; column + 1 < lattice.Columns(); ++column) {
      const Contrasts contrasts = MeasureContrasts(grey, PlaceOf(lattice, row, column), sign);
      const double fullContrast = *std::max_element(contrasts.begin(), contrasts.begin() + inked.size());
      for (size_t gap = 0; gap < inked.size(); ++gap)
        inked[gap] += contrasts[gap] <= kLeastGapContrast * std::abs(fullContrast);
    }
  }
  return 3 * *std::max_element(inked.begin(), inked.end()) <= (lattice.Rows() - 1) * (lattice.Columns() - 1);
}

// Whether most of the visible places in the line above row 0 hold a dot.
bool ContinuesUpwards(const core::ImageBufferInfo& grey, const DotLattice& lattice, double sign) {
  int64_t visible = 0;
  int64_t dots = 0;
  for (int64_t column = 0; column < lattice.Columns(); ++column) {
    const Place rim = PlaceOf(lattice, 0, column);
    Place beyond = rim;
    if (lattice.Rows() > 2)
      beyond.alongColumn = 2 * rim.alongColumn - PlaceOf(lattice, 1, column).alongColumn;
    beyond.centre -= beyond.alongColumn;
    if (!IsInside(grey, beyond.centre))
      continue;
    Contrasts contrasts = MeasureContrasts(grey, beyond, sign);
    std::sort(contrasts.begin(), contrasts.end());
    ++visible;
    dots += contrasts[1] > kLeastFurtherDotContrast * Median(MeasureContrasts(grey, rim, sign));
  }
  return dots > 1 && 2 * dots > visible;
}

}  // namespace

bool ShowsWholeGrid(const core::ImageBufferInfo& grey, const DotLattice& lattice, DotPolarity polarity) {
  const double sign = ContrastSign(grey, lattice);
  if (polarity == (sign > 0 ? DotPolarity::Bright : DotPolarity::Dark) || !AreGapsClear(grey, lattice, sign))
    return false;
  return std::none_of(kLatticeTurns.begin(), kLatticeTurns.end(), [&](LatticeTurn turn) {
    return ContinuesUpwards(grey, TurnLattice(lattice, turn), sign);
  });
}

}  // namespace qvl::cal::grid
