#include "models/extrapolation_points.h"

#include <algorithm>
#include <cmath>

#include "numeric/point_set.h"

namespace qvl::cal {
namespace {

constexpr double kMostLatticePoints = 1e6;
constexpr double kSmallestStep = 4;      // pixels
constexpr double kStepsPerPixel = 1000;  // of a lattice point's coordinates

// Its sizes stay doubles until they are known to be reasonable.
struct Lattice {
  BoundingBox area;
  double columns = 0;
  double rows = 0;

  Point2d Step() const { return {area.Size().x / (columns - 1), area.Size().y / (rows - 1)}; }
};

// Covers both the image and the box, as densely as `count` points fill the box.
Lattice PlanLattice(const BoundingBox& box, double count, Point2d lastPixel) {
  const BoundingBox area{
      {std::min(std::floor(box.low.x), 0.0), std::min(std::floor(box.low.y), 0.0)},
      {std::max(std::ceil(box.high.x), lastPixel.x), std::max(std::ceil(box.high.y), lastPixel.y)}};
  const Point2d pixels = area.Size() + Point2d{1, 1};
  const double points = pixels.x * pixels.y * count / (box.Size().x * box.Size().y);
  const double columns = std::ceil(std::sqrt(pixels.x / pixels.y * points));
  const double rows = std::ceil(points / columns);

  // A box without area asks for infinitely many rows, or for NaN, which fmin ignores.
  const auto limit = [](double lines, double length) {
    return std::max(2.0, std::fmin(lines, std::floor(length / kSmallestStep)));
  };
  return {area, limit(columns, pixels.x), limit(rows, pixels.y)};
}

double Snap(double coordinate) { return std::round(coordinate * kStepsPerPixel) / kStepsPerPixel; }

}  // namespace

std::optional<std::vector<Point2d>> BuildExtrapolationPoints(std::span<const Point2d> points, int64_t width,
                                                             int64_t height) {
  const auto count = static_cast<double>(points.size());
  const Point2d lastPixel{static_cast<double>(width - 1), static_cast<double>(height - 1)};
  BoundingBox box = BoundingBoxOf(points);

  // Half a step of clearance around the given points avoids thin triangles.
  const Point2d firstStep = PlanLattice(box, count, lastPixel).Step();
  const Point2d margin = 0.5 * Point2d{firstStep.y, firstStep.x};
  box = {box.low - margin, box.high + margin};
  const Lattice lattice = PlanLattice(box, count, lastPixel);
  // Also a lattice of NaN rows counts as too large, since its size is no number to allocate by.
  if (!(lattice.rows * lattice.columns <= kMostLatticePoints))
    return std::nullopt;

  const auto rows = static_cast<int>(lattice.rows), columns = static_cast<int>(lattice.columns);
  const Point2d step = lattice.Step();
  std::vector<Point2d> extra;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Point2d point{Snap(lattice.area.low.x + column * step.x),
                          Snap(lattice.area.low.y + row * step.y)};
      const bool onBorder = row == 0 || row == rows - 1 || column == 0 || column == columns - 1;
      if (onBorder || point.x < box.low.x || point.x > box.high.x || point.y < box.low.y ||
          point.y > box.high.y)
        extra.push_back(point);
    }
  }
  return extra;
}

}  // namespace qvl::cal
