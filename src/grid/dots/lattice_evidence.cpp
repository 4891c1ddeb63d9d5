#include "grid/dots/lattice_evidence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "grid/common/lattice_turn.h"

namespace qvl::cal::grid {
namespace {

constexpr std::array<Point2d, 8> kAround = {
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

// Where a dot's ink is sampled, as a share of its radius: clear of its rim, and of a mark in its middle.
constexpr double kInkRadius = 0.6;

// Pixels outside a blob at which the dot's edge must be under way.
constexpr double kEdgeDistance = 2;

// Shares of a dot's contrast.
constexpr double kLeastGapContrast = 0.25;
constexpr double kLeastEdgeContrast = 0.3;
constexpr double kLeastFurtherDotContrast = 0.4;

// A dot of the usual size covers the same share of its cell as the median dot, within this factor.
constexpr double kUsualAreaRatio = 1.6;

// Strays and marks may spoil one dot, and one gap, in this many. A line of dots between two others spoils one
// gap in five at least.
constexpr int64_t kDotsPerFlaw = 5;
constexpr int64_t kGapsPerFlaw = 8;

// The longer step over the shorter one: spacings of 1 to 3, seen at 70 degrees.
constexpr double kLongestCell = 9;

// A place where a dot is, or would be, and the lattice steps there.
struct Place {
  Point2d centre, alongRow, alongColumn;
  Spread spread;

  Point2d Step(Point2d direction) const { return direction.x * alongRow + direction.y * alongColumn; }
};

Place PlaceOf(const DotLattice& lattice, int64_t row, int64_t column) {
  const int64_t r = std::min(row, lattice.Rows() - 2);
  const int64_t c = std::min(column, lattice.Columns() - 2);
  return {lattice[row][column].centre, lattice[row][c + 1].centre - lattice[row][c].centre,
          lattice[r + 1][column].centre - lattice[r][column].centre, lattice[row][column].spread};
}

// The grey image, negated for bright dots so that the ink is always the darker.
class Picture {
 public:
  Picture(const core::ImageBufferInfo& grey, DotPolarity polarity)
      : grey_(grey),
        last_{static_cast<double>(grey.width - 1), static_cast<double>(grey.height - 1)},
        sign_(polarity == DotPolarity::Bright ? -1 : 1) {}

  bool Contains(Point2d p) const { return p == Clamp(p); }

  double Ink(const Place& place) const { return MeanOnEllipse(place, kInkRadius, 0); }
  double JustOutside(const Place& place) const { return MeanOnEllipse(place, 1, kEdgeDistance); }

  // The ground half a step from the place.
  double Midway(const Place& place, Point2d direction) const {
    return At(place.centre + place.Step(direction) / 2);
  }

  // The darkest ground between the place and the next, well clear of both their dots.
  double DarkestBetween(const Place& place, Point2d direction) const {
    const Point2d step = place.Step(direction);
    const Point2d unit = step / Length(step);
    const double radius = 2 * std::sqrt(place.spread.Along(unit, unit));
    const Point2d middle = place.centre + step / 2;
    double darkest = At(middle);
    for (double aside = radius; aside < Length(step) / 2 - 2 * radius - kEdgeDistance; aside += radius)
      darkest = std::min({darkest, At(middle + aside * unit), At(middle - aside * unit)});
    return darkest;
  }

 private:
  Point2d Clamp(Point2d p) const { return {std::clamp(p.x, 0.0, last_.x), std::clamp(p.y, 0.0, last_.y)}; }

  double At(Point2d p) const {
    p = Clamp(p);
    return sign_ * grey_.Row<uint8_t>(std::lround(p.y))[std::lround(p.x)];
  }

  double MeanOnEllipse(const Place& place, double scale, double margin) const {
    double sum = 0;
    for (const Point2d direction : kAround) {
      const Point2d rim = place.spread.RimOffset(direction / Length(direction));
      sum += At(place.centre + (scale + margin / Length(rim)) * rim);
    }
    return sum / kAround.size();
  }

  const core::ImageBufferInfo& grey_;
  Point2d last_;
  double sign_;
};

// How much brighter than a dot its gaps are, in ascending order. Towards the other dots only: beyond the rim
// the paper may end.
std::vector<double> InnerContrasts(const Picture& picture, const DotLattice& lattice, int64_t row,
                                   int64_t column) {
  const Place place = PlaceOf(lattice, row, column);
  const double ink = picture.Ink(place);
  std::vector<double> contrasts;
  for (const Point2d direction : kAround) {
    if (lattice.Contains(row + std::lround(direction.y), column + std::lround(direction.x)))
      contrasts.push_back(picture.DarkestBetween(place, direction) - ink);
  }
  std::sort(contrasts.begin(), contrasts.end());
  return contrasts;
}

// Whether the gaps between the dots are bare, and the blobs reach their dots' edges. One that is merely the
// flat middle of a dot would give a poor centre.
bool StandOutFromGround(const Picture& picture, const DotLattice& lattice) {
  int64_t gaps = 0;
  int64_t inkedGaps = 0;
  int64_t shrunkenBlobs = 0;
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column) {
      const std::vector<double> contrasts = InnerContrasts(picture, lattice, row, column);
      const Place place = PlaceOf(lattice, row, column);
      const double edgeContrast = picture.JustOutside(place) - picture.Ink(place);
      const double fullContrast = std::max(std::abs(contrasts.back()), edgeContrast);
      gaps += std::ssize(contrasts);
      for (const double contrast : contrasts)
        inkedGaps += contrast <= kLeastGapContrast * fullContrast;
      shrunkenBlobs += edgeContrast <= kLeastEdgeContrast * contrasts[contrasts.size() / 2];
    }
  }
  return inkedGaps * kGapsPerFlaw <= gaps && shrunkenBlobs * kDotsPerFlaw <= std::ssize(lattice.Elements());
}

// Printed dots shrink with their cells as they recede.
bool AreSizedLikeTheirCells(const DotLattice& lattice) {
  std::vector<double> coverages;
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column) {
      const Place place = PlaceOf(lattice, row, column);
      const double aspect = Length(place.alongRow) / Length(place.alongColumn);
      if (std::max(aspect, 1 / aspect) > kLongestCell)
        return false;
      coverages.push_back(lattice[row][column].area / Cross(place.alongRow, place.alongColumn));
    }
  }
  std::sort(coverages.begin(), coverages.end());
  const double median = coverages[coverages.size() / 2];
  const auto flaws = std::count_if(coverages.begin(), coverages.end(), [&](double coverage) {
    return std::max(coverage / median, median / coverage) > kUsualAreaRatio;
  });
  return flaws * kDotsPerFlaw <= std::ssize(coverages);
}

// Whether most of the visible places in the line above row 0 hold a dot.
bool ContinuesUpwards(const Picture& picture, const DotLattice& lattice) {
  int64_t visible = 0;
  int64_t dots = 0;
  for (int64_t column = 0; column < lattice.Columns(); ++column) {
    Place beyond = PlaceOf(lattice, 0, column);
    if (lattice.Rows() > 2)
      beyond.alongColumn = 2 * beyond.alongColumn - PlaceOf(lattice, 1, column).alongColumn;
    beyond.centre -= beyond.alongColumn;
    if (!picture.Contains(beyond.centre))
      continue;
    ++visible;
    const double leastGround =
        picture.Ink(beyond) + kLeastFurtherDotContrast * InnerContrasts(picture, lattice, 0, column).back();
    const auto isInked = [&](Point2d direction) { return picture.Midway(beyond, direction) <= leastGround; };
    dots += std::count_if(kAround.begin(), kAround.end(), isInked) <= 1;
  }
  return dots > 1 && 2 * dots > visible;
}

}  // namespace

bool ShowsWholeGrid(const core::ImageBufferInfo& grey, const DotLattice& lattice, DotPolarity polarity) {
  if (polarity == DotPolarity::Automatic)
    return ShowsWholeGrid(grey, lattice, DotPolarity::Dark) ||
           ShowsWholeGrid(grey, lattice, DotPolarity::Bright);
  const Picture picture(grey, polarity);
  return AreSizedLikeTheirCells(lattice) && StandOutFromGround(picture, lattice) &&
         std::none_of(kLatticeTurns.begin(), kLatticeTurns.end(), [&](LatticeTurn turn) {
           return ContinuesUpwards(picture, TurnLattice(lattice, turn));
         });
}

}  // namespace qvl::cal::grid
