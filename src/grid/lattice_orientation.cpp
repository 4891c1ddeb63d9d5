#include "grid/lattice_orientation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qvl::cal::grid {
namespace {

// Unit vectors in the image, along which the column and the row index grow.
struct LatticeAxes {
  Point2d x = {1, 0};
  Point2d y = {0, 1};
};

std::optional<Point2d> HintPixel(const GridDetectionSettings& settings) {
  if (settings.hintPixelX == kNoHint || settings.hintPixelY == kNoHint)
    return std::nullopt;
  return Point2d{settings.hintPixelX, settings.hintPixelY};
}

// A quarter turn would exchange the counts of rows and columns, so only a square grid may take one.
LatticeTurn TurnToNearestCorner(const PointTable2D& lattice, Point2d pixel) {
  const auto distance = [&](LatticeTurn turn) {
    return SquaredLength(FirstAfterTurn(lattice, turn) - pixel);
  };
  LatticeTurn nearest = LatticeTurn::None;
  for (const LatticeTurn turn : kLatticeTurns) {
    if (KeepsShape(lattice, turn) && distance(turn) < distance(nearest))
      nearest = turn;
  }
  return nearest;
}

LatticeCell NearestCell(const PointTable2D& lattice, Point2d pixel) {
  LatticeCell nearest;
  double least = std::numeric_limits<double>::max();
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column) {
      if (IsPresent(lattice[row][column]) && SquaredLength(lattice[row][column] - pixel) < least) {
        least = SquaredLength(lattice[row][column] - pixel);
        nearest = {column, row};
      }
    }
  }
  return nearest;
}

// Visits the lattice's cells in square rings around the start, each ring in raster order, until the predicate
// holds.
template <typename Predicate>
bool SearchCellsOutward(LatticeCell start, const PointTable2D& lattice, Predicate predicate) {
  const int64_t lastRing = std::max(
      {start.column, start.row, lattice.Columns() - start.column - 1, lattice.Rows() - start.row - 1});
  for (int64_t ring = 0; ring <= lastRing; ++ring) {
    for (int64_t down = -ring; down <= ring; ++down) {
      const int64_t stride = std::abs(down) == ring ? 1 : 2 * ring;
      for (int64_t across = -ring; across <= ring; across += stride) {
        const LatticeCell cell = {start.column + across, start.row + down};
        if (lattice.Contains(cell.row, cell.column) && predicate(cell))
          return true;
      }
    }
  }
  return false;
}

// None unless the cell is present, with a neighbour along each axis.
std::optional<LatticeAxes> EstimateLatticeAxes(const PointTable2D& lattice, LatticeCell cell) {
  const Point2d point = lattice[cell.row][cell.column];
  if (!IsPresent(point))
    return std::nullopt;
  const auto neighbour = [&](int64_t down, int64_t across) {
    const int64_t row = cell.row + down;
    const int64_t column = cell.column + across;
    return IsPresent(lattice, row, column) ? lattice[row][column] : point;
  };
  // By hypot, not sqrt(x x + y y): the hint angle's test below breaks its tie towards X, and the last bit of
  // a length can decide that tie.
  const Point2d x = neighbour(0, 1) - neighbour(0, -1);
  const Point2d y = neighbour(1, 0) - neighbour(-1, 0);
  const double xLength = std::hypot(x.x, x.y);
  const double yLength = std::hypot(y.x, y.y);
  if (!(xLength > 0 && yLength > 0))
    return std::nullopt;
  return LatticeAxes{x / xLength, y / yLength};
}

// The turn that makes X the lattice direction nearest to the angle, which is clockwise on screen, in radians.
LatticeTurn TurnTowardsAngle(const PointTable2D& lattice, LatticeCell origin, double angle) {
  std::optional<LatticeAxes> estimate;
  SearchCellsOutward(origin, lattice, [&](LatticeCell cell) {
    estimate = EstimateLatticeAxes(lattice, cell);
    return estimate.has_value();
  });
  const LatticeAxes axes = estimate.value_or(LatticeAxes{});
  const Point2d direction = {std::cos(angle), std::sin(angle)};
  const double alongX = Dot(direction, axes.x);
  const double alongY = Dot(direction, axes.y);
  if (std::abs(alongX) >= std::abs(alongY))
    return alongX >= 0 ? LatticeTurn::None : LatticeTurn::BottomRightFirst;
  return alongY >= 0 ? LatticeTurn::TopRightFirst : LatticeTurn::BottomLeftFirst;
}

void TurnWithOrigin(CGridFinder& finder, LatticeTurn turn) {
  finder.origin = TurnCell(finder.lattice, finder.origin, turn);
  finder.lattice = TurnLattice(finder.lattice, turn);
}

void MirrorRows(CGridFinder& finder) {
  PointTable2D& lattice = finder.lattice;
  const int64_t lastRow = lattice.Rows() - 1;
  for (int64_t row = 0; row < lattice.Rows() / 2; ++row)
    std::swap_ranges(lattice[row].begin(), lattice[row].end(), lattice[lastRow - row].begin());
  finder.origin.row = lastRow - finder.origin.row;
}

void OrientFullGrid(CGridFinder& finder, const GridDetectionSettings& settings) {
  finder.origin = {};
  if (const std::optional<Point2d> hint = HintPixel(settings))
    finder.lattice = TurnLattice(finder.lattice, TurnToNearestCorner(finder.lattice, *hint));
}

void OrientByHints(CGridFinder& finder, const GridDetectionSettings& settings,
                   const core::ImageBufferInfo& image) {
  const Point2d centre =
      0.5 * Point2d{static_cast<double>(image.width - 1), static_cast<double>(image.height - 1)};
  const double angle = settings.hintAngle == kNoHint ? 0 : settings.hintAngle;
  finder.origin = NearestCell(finder.lattice, HintPixel(settings).value_or(centre));
  TurnWithOrigin(finder, TurnTowardsAngle(finder.lattice, finder.origin, angle));
}

void OrientByFiducial(CGridFinder& finder, LatticeTurn turn) {
  TurnWithOrigin(finder, turn);
  if (finder.fiducialContent.mirrorFlag == Q_FIDUCIAL_MIRRORED)
    MirrorRows(finder);
  finder.origin.column -= finder.fiducialContent.columnOffset;
  finder.origin.row -= finder.fiducialContent.rowOffset;
}

}  // namespace

void OrientGridLattice(CGridFinder& finder, const GridDetectionSettings& settings,
                       const core::ImageBufferInfo& image, LatticeTurn fiducialTurn) {
  if (settings.partial == Switch::Disabled)
    OrientFullGrid(finder, settings);
  else if (settings.fiducial == FiducialType::None)
    OrientByHints(finder, settings, image);
  else
    OrientByFiducial(finder, fiducialTurn);
}

}  // namespace qvl::cal::grid
