#include "grid/dots/lattice_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qvl::cal::grid {
namespace {

// The largest differences of order two and three, in lattice steps. A grid of few dots that fills a
// wide-angle view comes near them; a dot in the wrong cell gives at least 1.
constexpr double kLargestSecondDifference = 0.7;
constexpr double kLargestThirdDifference = 0.35;

// A third difference stands out when it exceeds both of these: lattice steps, and a multiple of the median of
// its kind. A median takes more samples than one point can spoil.
constexpr double kNegligibleThirdDifference = 0.06;
constexpr double kOutlierMedians = 6;
constexpr size_t kFewestForMedian = 12;

// The difference of neighbouring points, taken `down` times along the columns and `across` times along the
// rows. Each time shortens the lattice by a line.
PointTable2D Differences(PointTable2D points, int down, int across) {
  for (int order = 0; order < down + across; ++order) {
    const int64_t rowStep = order < down ? 1 : 0;
    const int64_t columnStep = 1 - rowStep;
    PointTable2D next(std::max<int64_t>(points.Rows() - rowStep, 0),
                      std::max<int64_t>(points.Columns() - columnStep, 0));
    for (int64_t row = 0; row < next.Rows(); ++row) {
      for (int64_t column = 0; column < next.Columns(); ++column)
        next[row][column] = points[row + rowStep][column + columnStep] - points[row][column];
    }
    points = std::move(next);
  }
  return points;
}

// Of the cell at a point, or of the nearest one; positive for a cell that runs clockwise.
double CellArea(const PointTable2D& lattice, int64_t row, int64_t column) {
  row = std::min(row, lattice.Rows() - 2);
  column = std::min(column, lattice.Columns() - 2);
  return 0.5 * Cross(lattice[row + 1][column + 1] - lattice[row][column],
                     lattice[row + 1][column] - lattice[row][column + 1]);
}

// The lengths of one kind of difference, in units of the mean lattice step around each.
std::vector<double> RelativeDifferences(const PointTable2D& lattice, int down, int across) {
  const PointTable2D differences = Differences(lattice, down, across);
  std::vector<double> lengths;
  for (int64_t row = 0; row < differences.Rows(); ++row) {
    for (int64_t column = 0; column < differences.Columns(); ++column)
      lengths.push_back(Length(differences[row][column]) /
                        std::sqrt(CellArea(lattice, row + down / 2, column + across / 2)));
  }
  return lengths;
}

// Also false for NaN, which a cell that runs the wrong way gives.
bool AreAllWithin(const std::vector<double>& values, double limit) {
  return std::all_of(values.begin(), values.end(), [&](double value) { return value <= limit; });
}

bool AreCellsConvex(const PointTable2D& lattice) {
  for (int64_t row = 0; row + 1 < lattice.Rows(); ++row) {
    for (int64_t column = 0; column + 1 < lattice.Columns(); ++column) {
      const std::array corners = {lattice[row][column], lattice[row][column + 1],
                                  lattice[row + 1][column + 1], lattice[row + 1][column]};
      for (size_t i = 0; i < corners.size(); ++i) {
        if (!(Cross(corners[(i + 1) % 4] - corners[i], corners[(i + 3) % 4] - corners[i]) > 0))
          return false;
      }
    }
  }
  return true;
}

// The first and second derivatives of the map from lattice coordinates (u along a row, v along a column) to
// pixels.
struct LocalMap {
  Point2d u, v, uu, uv, vv;
};

// From the 3 x 3 points around the cell, or at the rim from the nearest such block. Across two lines the
// curvature cannot be seen, and is taken to be that of a perspective: p_uv = b p_u + a p_v, p_uu = 2 a p_u,
// p_vv = 2 b p_v.
LocalMap MapAround(const PointTable2D& points, int64_t row, int64_t column) {
  const int64_t height = std::min<int64_t>(points.Rows() - 1, 2);
  const int64_t width = std::min<int64_t>(points.Columns() - 1, 2);
  const int64_t top = std::clamp<int64_t>(row - 1, 0, points.Rows() - 1 - height);
  const int64_t left = std::clamp<int64_t>(column - 1, 0, points.Columns() - 1 - width);
  const int64_t bottom = top + height;
  const int64_t right = left + width;

  LocalMap map;
  map.u = (points[row][right] - points[row][left]) / static_cast<double>(width);
  map.v = (points[bottom][column] - points[top][column]) / static_cast<double>(height);
  map.uv = (points[bottom][right] - points[bottom][left] - points[top][right] + points[top][left]) /
           static_cast<double>(width * height);
  map.uu = width == 2 ? points[row][right] + points[row][left] - 2 * points[row][left + 1]
                      : 2 * Cross(map.u, map.uv) / Cross(map.u, map.v) * map.u;
  map.vv = height == 2 ? points[bottom][column] + points[top][column] - 2 * points[top + 1][column]
                       : 2 * Cross(map.uv, map.v) / Cross(map.u, map.v) * map.v;
  map.u += static_cast<double>(2 * column - left - right) / 2 * map.uu;
  map.v += static_cast<double>(2 * row - top - bottom) / 2 * map.vv;
  return map;
}

// The centroid of a symmetric shape's image less the image of its centre, to second order. With S the shape's
// spread in lattice coordinates and J the map's Jacobian, the map's curvature gives sum S_ij p_ij / 2, and
// its growing magnification gives J S grad(log det J).
Point2d Eccentricity(const LocalMap& map, const Spread& spread) {
  const double determinant = Cross(map.u, map.v);
  const Point2d toU = Point2d{map.v.y, -map.v.x} / determinant;  // the rows of J's inverse
  const Point2d toV = Point2d{-map.u.y, map.u.x} / determinant;
  const double uu = spread.Along(toU, toU);
  const double uv = spread.Along(toU, toV);
  const double vv = spread.Along(toV, toV);
  const double growthU = Dot(toU, map.uu) + Dot(toV, map.uv);
  const double growthV = Dot(toU, map.uv) + Dot(toV, map.vv);
  return 0.5 * (uu * map.uu + 2 * uv * map.uv + vv * map.vv) + (uu * growthU + uv * growthV) * map.u +
         (uv * growthU + vv * growthV) * map.v;
}

}  // namespace

bool HasGridShape(const PointTable2D& lattice) {
  if (!AreCellsConvex(lattice))
    return false;
  for (const int order : {2, 3}) {
    for (int down = 0; down <= order; ++down) {
      if (!AreAllWithin(RelativeDifferences(lattice, down, order - down),
                        order == 2 ? kLargestSecondDifference : kLargestThirdDifference))
        return false;
    }
  }
  return true;
}

bool IsFreeOfOutliers(const PointTable2D& lattice) {
  for (int down = 0; down <= 3; ++down) {
    std::vector<double> lengths = RelativeDifferences(lattice, down, 3 - down);
    if (lengths.size() < kFewestForMedian)
      continue;
    const auto median = lengths.begin() + std::ssize(lengths) / 2;
    std::nth_element(lengths.begin(), median, lengths.end());
    if (!AreAllWithin(lengths, std::max(kNegligibleThirdDifference, kOutlierMedians * *median)))
      return false;
  }
  return true;
}

PointTable2D ProjectedCentres(const DotLattice& lattice) {
  const PointTable2D measured = CentresOf(lattice);
  PointTable2D corrected = measured;
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column)
      corrected[row][column] -= Eccentricity(MapAround(measured, row, column), lattice[row][column].spread);
  }
  return corrected;
}

}  // namespace qvl::cal::grid
