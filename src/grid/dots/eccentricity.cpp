#include "grid/dots/eccentricity.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qvl::cal::grid {
namespace {

// A point of a map from the plane of the grid to pixels, and its derivatives: u runs along the rows, and v
// along the columns.
struct LocalMap {
  Point2d point, u, v, uu, uv, vv;
};

// (u, v) -> (a u + b v + c) / (g u + h v + 1)
class Perspective {
 public:
  // The one that takes the unit square to these corners, from (0, 0) round by (1, 0).
  explicit Perspective(const std::array<Point2d, 4>& corners) : c_(corners[0]) {
    const Point2d twist = corners[0] - corners[1] + corners[2] - corners[3];
    const Point2d right = corners[1] - corners[2];
    const Point2d bottom = corners[3] - corners[2];
    g_ = Cross(twist, bottom) / Cross(right, bottom);
    h_ = Cross(right, twist) / Cross(right, bottom);
    a_ = (1 + g_) * corners[1] - c_;
    b_ = (1 + h_) * corners[3] - c_;
  }

  LocalMap At(double u, double v) const {
    const double w = g_ * u + h_ * v + 1;
    const Point2d point = (u * a_ + v * b_ + c_) / w;
    const Point2d alongU = (a_ - g_ * point) / w;
    const Point2d alongV = (b_ - h_ * point) / w;
    return {
        point, alongU, alongV, -2 * g_ / w * alongU, -(h_ * alongU + g_ * alongV) / w, -2 * h_ / w * alongV};
  }

 private:
  Point2d a_, b_, c_;
  double g_ = 0, h_ = 0;
};

// The three lines around one line of the lattice, or at its rim the nearest three; two if it has no more.
struct Lines {
  Lines(int64_t line, int64_t count)
      : first(std::max<int64_t>(std::min(line - 1, count - 3), 0)), last(std::min(first + 2, count - 1)) {}

  double Fraction(int64_t line) const {
    return static_cast<double>(line - first) / static_cast<double>(last - first);
  }

  int64_t first, last;
};

// The perspective through the corners of the block around the cell, plus the lens's share: the parabola
// through what that leaves of the cell's row, and of its column.
LocalMap MapAround(const PointTable2D& points, int64_t row, int64_t column) {
  const Lines rows(row, points.Rows());
  const Lines columns(column, points.Columns());
  const Perspective perspective({points[rows.first][columns.first], points[rows.first][columns.last],
                                 points[rows.last][columns.last], points[rows.last][columns.first]});
  const auto rest = [&](int64_t r, int64_t c) {
    return points[r][c] - perspective.At(columns.Fraction(c), rows.Fraction(r)).point;
  };

  // Half a unit lies between neighbours, hence the 4.
  LocalMap map = perspective.At(columns.Fraction(column), rows.Fraction(row));
  if (columns.last - columns.first == 2)
    map.uu += 4 * (rest(row, columns.first) - 2 * rest(row, columns.first + 1) + rest(row, columns.last));
  if (rows.last - rows.first == 2)
    map.vv += 4 * (rest(rows.first, column) - 2 * rest(rows.first + 1, column) + rest(rows.last, column));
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
