#pragma once

// Questions about a set of points in the plane.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal {

// Twice the signed area of the triangle: positive when a, b, c run clockwise on screen, where y points down.
constexpr double Orientation(Point2d a, Point2d b, Point2d c) { return Cross(a - c, b - c); }

// Whether the points lie on one line, but for rounding. Fewer than three distinct points always do.
bool ArePointsCollinear(std::span<const Point2d> points);

bool AreAllFinite(std::span<const Point2d> points);

struct BoundingBox {
  Point2d low;
  Point2d high;

  Point2d Centre() const { return 0.5 * (low + high); }
  Point2d Size() const { return high - low; }
};

// The box of no points is the origin.
BoundingBox BoundingBoxOf(std::span<const Point2d> points);

// The indices of the corners of the convex hull, clockwise on screen. The points must be finite.
std::vector<int64_t> ConvexHull(std::span<const Point2d> points);

}  // namespace qvl::cal
