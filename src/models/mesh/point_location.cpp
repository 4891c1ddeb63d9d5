// The operations of CTriangleMesh that find the triangle for a point.

#include <algorithm>

#include "models/mesh/triangle_mesh.h"
#include "numeric/point_set.h"

namespace qvl::cal {
namespace {

// In barycentric coordinates: a point on the mesh's edge must not drop out through rounding.
constexpr double kInsideTolerance = 1e-5;

// A corner sharper than 5 degrees makes a triangle useless for interpolation.
constexpr double kMinimumSquaredSine = 0.0076;

auto IsNearerTo(Point2d point) {
  return [point](Point2d a, Point2d b) { return SquaredLength(a - point) < SquaredLength(b - point); };
}

}  // namespace

bool CTriangleMesh::Contains(const MeshTriangle& triangle, Point2d point) const {
  const Point2d origin = originals_[triangle[0]];
  const Point2d u = originals_[triangle[1]] - origin, v = originals_[triangle[2]] - origin;
  const double area = Cross(u, v);
  if (area == 0)
    return false;
  const double alongU = Cross(point - origin, v) / area, alongV = Cross(u, point - origin) / area;
  return alongU > -kInsideTolerance && alongV > -kInsideTolerance && alongU + alongV < 1 + kInsideTolerance;
}

TriangleLocation CTriangleMesh::LocateTriangleAtVertex(Point2d point, MeshVertex vertex) const {
  const auto locationIn = [&](MeshVertex a, MeshVertex b) {
    return TriangleLocation{{vertex, a, b}, Contains({vertex, a, b}, point)};
  };
  const Point2d centre = originals_[vertex];
  const CVertexNeighbourList& list = neighbours_.Neighbours(vertex);

  // Each sector runs clockwise on screen from a neighbour to the one before it in the list.
  MeshVertex sectorEnd = list.back();
  for (const MeshVertex sectorStart : list) {
    if (Orientation(centre, originals_[sectorStart], point) >= 0 &&
        Orientation(centre, originals_[sectorEnd], point) <= 0 && neighbours_.Apex({vertex, sectorStart}))
      return locationIn(sectorStart, sectorEnd);
    sectorEnd = sectorStart;
  }

  // The point lies in the one sector that is outside the mesh: take the triangle on its nearer side.
  const auto isOutside = [&](MeshVertex neighbour) { return !neighbours_.Apex({vertex, neighbour}); };
  const auto outside = std::find_if(list.begin(), list.end(), isOutside);
  const MeshVertex gapStart = outside != list.end() ? *outside : list.front();
  const MeshVertex gapEnd = neighbours_.PreviousNeighbour(vertex, gapStart);
  if (IsNearerTo(point)(originals_[gapEnd], originals_[gapStart]))
    return locationIn(gapEnd, neighbours_.PreviousNeighbour(vertex, gapEnd));
  return locationIn(neighbours_.NextNeighbour(vertex, gapStart), gapStart);
}

TriangleLocation CTriangleMesh::WalkToTriangle(Point2d point, MeshVertex nearest) const {
  const TriangleLocation atVertex = LocateTriangleAtVertex(point, nearest);
  if (atVertex.inside)
    return atVertex;

  // Follow the line from the vertex to the point, across one edge after the other, until it leaves the mesh.
  const Point2d start = originals_[nearest];
  MeshEdge crossed{atVertex.triangle[2], atVertex.triangle[1]};
  for (int64_t step = 0; step < 2 * neighbours_.size(); ++step) {
    const auto apex = neighbours_.Apex(crossed);
    if (!apex || !(Orientation(originals_[crossed.from], originals_[crossed.to], point) > 0))
      break;
    if (const MeshTriangle triangle{crossed.from, crossed.to, *apex}; Contains(triangle, point))
      return {triangle, true};
    (Orientation(start, point, originals_[*apex]) > 0 ? crossed.from : crossed.to) = *apex;
  }
  return atVertex;
}

std::optional<MeshTriangle> CTriangleMesh::FindNearestNeighbourPair(Point2d point, MeshVertex vertex) const {
  CVertexNeighbourList byDistance = neighbours_.Neighbours(vertex);
  std::sort(byDistance.begin(), byDistance.end(),
            [&](MeshVertex a, MeshVertex b) { return IsNearerTo(point)(originals_[a], originals_[b]); });
  for (size_t second = 1; second < byDistance.size(); ++second) {
    for (size_t first = 0; first < second; ++first) {
      const Point2d u = originals_[byDistance[first]] - originals_[vertex];
      const Point2d v = originals_[byDistance[second]] - originals_[vertex];
      if (Cross(u, v) * Cross(u, v) >= kMinimumSquaredSine * SquaredLength(u) * SquaredLength(v))
        return MeshTriangle{vertex, byDistance[first], byDistance[second]};
    }
  }
  return std::nullopt;
}

const TriangleMap& CTriangleMesh::FindNearestTriangleMap(Point2d point) const {
  const MeshVertex nearest =
      std::min_element(originals_.begin(), originals_.end(), IsNearerTo(point)) - originals_.begin();
  return triangleMaps_[FindTriangle(LocateTriangleAtVertex(point, nearest).triangle)];
}

}  // namespace qvl::cal
