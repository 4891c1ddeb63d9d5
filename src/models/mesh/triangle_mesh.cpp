#include "models/mesh/triangle_mesh.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

#include "foundation/error_report.h"
#include "models/mesh/boundary_corners.h"
#include "models/mesh/delaunay.h"
#include "numeric/point_set.h"

namespace qvl::cal {
namespace {

// Empty when a coordinate, the extent or the scale is not finite.
std::vector<Point2d> Quantise(std::span<const Point2d> points) {
  const BoundingBox box = BoundingBoxOf(points);
  const double extent = std::max(box.Size().x, box.Size().y);
  const double scale = kQuantisationSteps / (extent > 0 ? extent : 1);
  const Point2d offset = Point2d{0.5, 0.5} - scale * box.low;
  std::vector<Point2d> vertices;
  vertices.reserve(points.size());
  for (const Point2d point : points)
    vertices.push_back({std::floor(point.x * scale + offset.x), std::floor(point.y * scale + offset.y)});
  return AreAllFinite(vertices) ? vertices : std::vector<Point2d>();
}

}  // namespace

TriangleMap TriangleMap::Between(const MeshTriangle& triangle, std::span<const Point2d> source,
                                 std::span<const Point2d> target) {
  const Point2d a = source[triangle[0]], b = source[triangle[1]], c = source[triangle[2]];
  const Point2d ta = target[triangle[0]], tb = target[triangle[1]], tc = target[triangle[2]];

  // A flat triangle is given the area of a rounding error, so that its map stays finite.
  constexpr double kRoundingError = 1.11022302e-16;
  constexpr double kTinyArea = 1e-15;
  const double along = (a.x - c.x) * (b.y - c.y);
  double determinant = along - (b.x - c.x) * (a.y - c.y);
  if (determinant == 0)
    determinant = along != 0 ? along * kRoundingError : kTinyArea;

  // Cramer's rule on the three corners, one target coordinate at a time: target = -k0 x - k1 y + k2, over D.
  const auto row = [&](double at, double bt, double ct) -> std::array<double, 3> {
    const double k0 = (bt - ct) * a.y + (ct - at) * b.y + (at - bt) * c.y;
    const double k1 = (at - ct) * b.x + (bt - at) * c.x + (ct - bt) * a.x;
    const double k2 = k0 * a.x + k1 * a.y + determinant * at;
    return {-k0 / determinant, -k1 / determinant, k2 / determinant};
  };
  const auto [m0, m1, m2] = row(ta.x, tb.x, tc.x);
  const auto [m3, m4, m5] = row(ta.y, tb.y, tc.y);
  return {{m0, m1, m2, m3, m4, m5}};
}

bool RefuseForLackOfMemory() {
  return Refuse(nullptr, ErrorCode::NotEnoughMemory, u"Cannot allocate temporary array in host memory.");
}

bool CTriangleMesh::BuildTriangleMesh(std::span<const Point2d> points) try {
  *this = {};
  CVertexNeighbourTable table(Quantise(points));
  if (table.size() == 0)
    return false;

  std::vector<MeshVertex> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](MeshVertex a, MeshVertex b) { return table.PrecedesInX(a, b); });
  const auto overlap = [&](MeshVertex a, MeshVertex b) { return table.Position(a) == table.Position(b); };
  if (std::adjacent_find(order.begin(), order.end(), overlap) != order.end())
    return Refuse(nullptr, ErrorCode::InternalError, u"Some calibration points internally overlap.");

  Triangulate(table);
  originals_.assign(points.begin(), points.end());
  neighbours_ = std::move(table);
  sortedOrder_ = std::move(order);
  return true;
} catch (const std::bad_alloc&) {
  return RefuseForLackOfMemory();
}

bool CTriangleMesh::TrimMeshBoundary(double angleLimit) {
  if (angleLimit >= kHalfTurnDegrees || neighbours_.size() < 2)
    return false;
  angleLimit_ = angleLimit;

  const MeshVertex start = boundaryStart();
  std::vector<bool> visited(neighbours_.size());
  MeshEdge edge = neighbours_.FirstBoundaryEdge(start);
  while (!visited[edge.from]) {
    visited[edge.from] = true;
    // An end with only two neighbours would lose its last triangle.
    while (neighbours_.Neighbours(edge.from).size() > 2 && neighbours_.Neighbours(edge.to).size() > 2) {
      const MeshVertex apex = neighbours_.PreviousNeighbour(edge.from, edge.to);
      if (neighbours_.BoundaryAngle(apex, edge.from, edge.to) <= angleLimit)
        break;
      neighbours_.RemoveEdge(edge.from, edge.to);
      edge.to = apex;
    }
    edge = neighbours_.NextBoundaryEdge(edge);
  }

  return edge == neighbours_.FirstBoundaryEdge(start);
}

std::vector<Point2d> CTriangleMesh::GetMeshBoundary() const {
  std::vector<Point2d> boundary;
  if (!sortedOrder_.empty())
    for (const MeshVertex vertex : neighbours_.WalkBoundary(boundaryStart()))
      boundary.push_back(originals_[vertex]);
  return boundary;
}

void CTriangleMesh::BuildMeshTriangles() {
  triangles_.clear();
  firstTriangle_.clear();
  for (MeshVertex vertex = 0; vertex < neighbours_.size(); ++vertex) {
    firstTriangle_.push_back(std::ssize(triangles_));
    for (const MeshVertex neighbour : neighbours_.Neighbours(vertex)) {
      if (neighbour < vertex)
        continue;
      if (const auto apex = neighbours_.Apex({vertex, neighbour}); apex && *apex > vertex)
        triangles_.push_back({vertex, std::min(neighbour, *apex), std::max(neighbour, *apex)});
    }
  }
}

void CTriangleMesh::ComputeTriangleMaps(std::span<const Point2d> source, std::span<const Point2d> target) {
  triangleMaps_.clear();
  triangleMaps_.reserve(triangles_.size());
  for (const MeshTriangle& triangle : triangles_)
    triangleMaps_.push_back(TriangleMap::Between(triangle, source, target));
}

int64_t CTriangleMesh::FindTriangle(MeshTriangle triangle) const {
  std::sort(triangle.begin(), triangle.end());
  return std::find(triangles_.begin() + firstTriangle_[triangle[0]], triangles_.end(), triangle) -
         triangles_.begin();
}

bool CTriangleMesh::FindLeftSide() {
  constexpr double kRectangleCornerAngle = 269;
  if (sortedOrder_.empty())
    return false;
  auto boundary = FindSharpestBoundaryVertices(neighbours_, boundaryStart(), 4);
  if (!boundary || boundary->smallestCornerAngle < kRectangleCornerAngle)
    return false;
  SortCornersInReadingOrder(neighbours_, *boundary);
  rightEndX_ = std::llround(originals_[boundary->vertices[boundary->corners[3]]].x);

  // The walk climbs the left side, so go down it backwards.
  const std::vector<MeshVertex>& walk = boundary->vertices;
  size_t place = boundary->corners[0];
  leftSide_ = {walk[place]};
  while (place != boundary->corners[2]) {
    place = (place + walk.size() - 1) % walk.size();
    leftSide_.push_back(walk[place]);
  }
  return true;
}

std::vector<RowSpan> CTriangleMesh::ComputeRowSpans(int64_t row) const {
  // A vertex on the row counts as above it, or on the last row as below, so that the row passes through no
  // vertex and leaves each triangle by exactly one edge.
  const auto y = static_cast<double>(row);
  const bool isLastRow = y >= originals_[leftSide_.back()].y;
  const auto isAbove = [&](MeshVertex v) { return isLastRow ? originals_[v].y < y : originals_[v].y <= y; };

  std::vector<RowSpan> spans;
  const auto reachesRightEnd = [&] { return !spans.empty() && spans.back().endColumn >= rightEndX_; };

  // The rows of the top and bottom left corners follow the boundary from them, each edge's triangle ending
  // below or above its right end. The boundary walk runs along the top from left to right and along the
  // bottom from right to left.
  const bool isTopRow = y == originals_[leftSide_.front()].y;
  if (isTopRow || y == originals_[leftSide_.back()].y) {
    MeshEdge edge = isTopRow ? neighbours_.NextBoundaryEdge({leftSide_[1], leftSide_.front()})
                             : MeshEdge{leftSide_.back(),
                                        neighbours_.NextNeighbour(leftSide_.back(), leftSide_.end()[-2])};
    while (!reachesRightEnd()) {
      const auto apex = isTopRow ? neighbours_.Apex(edge) : neighbours_.Apex({edge.to, edge.from});
      if (!apex)
        break;
      spans.push_back({std::llround(originals_[edge.to].x), FindTriangle({edge.from, edge.to, *apex})});
      edge = isTopRow ? neighbours_.NextBoundaryEdge(edge)
                      : MeshEdge{edge.to, neighbours_.NextNeighbour(edge.to, edge.from)};
    }
    return spans;
  }

  const auto below = std::partition_point(leftSide_.begin() + 1, leftSide_.end() - 1, isAbove);
  MeshEdge crossed{*below, *std::prev(below)};  // It points up, so the way ahead is on its right.
  // The row ends with the first triangle that reaches the bottom right corner's column.
  while (!reachesRightEnd()) {
    const auto apex = neighbours_.Apex(crossed);
    if (!apex)
      break;
    const int64_t triangle = FindTriangle({crossed.from, crossed.to, *apex});
    (isAbove(*apex) ? crossed.to : crossed.from) = *apex;
    const Point2d p = originals_[crossed.to], q = originals_[crossed.from];
    spans.push_back({std::llround(p.x + (q.x - p.x) / (q.y - p.y) * (y - p.y)), triangle});
  }
  return spans;
}

}  // namespace qvl::cal
