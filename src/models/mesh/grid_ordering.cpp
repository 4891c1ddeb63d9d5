// CTriangleMesh::OrderMeshPointsAsGrid: peels the mesh like an onion.

#include <algorithm>
#include <utility>

#include "models/mesh/boundary_corners.h"
#include "models/mesh/triangle_mesh.h"

namespace qvl::cal {
namespace {

// Distortion bends a grid's sides inwards, and the hull covers them with ever less flat triangles.
constexpr double kTrimmingLimits[] = {160, 150, 140, 130, 120, 110};

// The vertices of a ring from its first corner on; empty when none was found.
using Ring = std::vector<MeshVertex>;

// The grid that is left, in points.
struct GridSize {
  int64_t rows = 0;
  int64_t columns = 0;

  bool IsLine() const { return rows == 1 || columns == 1; }
};

// The boundary from one of its corners, if the other corners then come where the grid has them.
Ring CheckRingFromCorner(const BoundaryCorners& boundary, size_t start, GridSize size) {
  constexpr double kAngleTolerance = 1e-6;
  const size_t across = size.columns - 1, down = size.rows - 1;
  const size_t length = boundary.vertices.size();
  if (length != 2 * (across + down) ||
      std::count(boundary.vertices.begin(), boundary.vertices.end(), boundary.vertices[start]) != 1)
    return {};  // The walk must not pass its start before it ends there.
  for (const size_t steps : {across, across + down, 2 * across + down})
    if (boundary.angles[(start + steps) % length] < boundary.smallestCornerAngle - kAngleTolerance)
      return {};

  Ring ring = boundary.vertices;
  std::rotate(ring.begin(), ring.begin() + static_cast<ptrdiff_t>(start), ring.end());
  if (size.IsLine())
    ring.resize(across + down + 1);  // without the way back
  return ring;
}

// The top left corner is tried first, then the others from left to right.
Ring FindOuterRing(const CVertexNeighbourTable& table, BoundaryCorners boundary, GridSize size) {
  SortCornersInReadingOrder(table, boundary);
  std::sort(boundary.corners.begin() + 1, boundary.corners.end(), [&](size_t a, size_t b) {
    return table.PrecedesInX(boundary.vertices[a], boundary.vertices[b]);
  });
  for (const size_t corner : boundary.corners)
    if (Ring ring = CheckRingFromCorner(boundary, corner, size); !ring.empty())
      return ring;
  return {};
}

// An inner ring starts at its corner nearest to where the ring around it started.
Ring FindInnerRing(const CVertexNeighbourTable& table, MeshVertex leftmost, const Ring& outer,
                   GridSize size) {
  if (size.rows == 1 && size.columns == 1)
    return {leftmost};
  const auto boundary = FindSharpestBoundaryVertices(table, leftmost, size.IsLine() ? 2 : 4);
  if (!boundary)
    return {};
  const Point2d outerStart = table.Position(outer.front());
  const auto distance = [&](size_t corner) {
    return SquaredLength(table.Position(boundary->vertices[corner]) - outerStart);
  };
  const size_t start = *std::min_element(boundary->corners.begin(), boundary->corners.end(),
                                         [&](size_t a, size_t b) { return distance(a) < distance(b); });
  return CheckRingFromCorner(*boundary, start, size);
}

// In a sheared grid a side's own edges need not be Delaunay edges, and peeling leaves notches in their place.
void CloseBoundary(CVertexNeighbourTable& table, MeshVertex leftmost, double angleLimit) {
  const std::vector<MeshVertex> walk = table.WalkBoundary(leftmost);
  MeshVertex previous = leftmost;
  for (size_t i = 1; i < walk.size(); ++i) {
    const MeshVertex next = walk[(i + 1) % walk.size()];
    if (table.BoundaryAngle(walk[i], previous, next) < angleLimit)
      table.AddEdge(previous, next);
    else
      previous = walk[i];
  }
}

}  // namespace

std::vector<int64_t> CTriangleMesh::OrderMeshPointsAsGrid(int64_t rows, int64_t columns) {
  CTriangleMesh mesh = std::exchange(*this, {});
  CVertexNeighbourTable& table = mesh.neighbours_;
  // A point more than the grid has would not be missed by the ring checks when it stands in for another
  // point, or lies within the last ring, so the count must be exact.
  if (rows < 2 || columns < 2 || table.size() / rows != columns || table.size() % rows != 0)
    return {};

  GridSize size{rows, columns};
  auto leftmost = mesh.sortedOrder_.begin();
  Ring ring;
  for (const double limit : kTrimmingLimits) {
    const auto boundary =
        mesh.TrimMeshBoundary(limit) ? FindSharpestBoundaryVertices(table, *leftmost, 4) : std::nullopt;
    if (!boundary)
      return {};
    if (ring = FindOuterRing(table, *boundary, size); !ring.empty())
      break;
  }

  std::vector<int64_t> order;
  std::vector<bool> peeled(table.size());
  while (!ring.empty()) {
    for (const MeshVertex vertex : ring) {
      peeled[vertex] = true;
      order.push_back(vertex);
      table.RemoveVertex(vertex);
    }
    size = {size.rows - 2, size.columns - 2};
    if (size.rows < 1 || size.columns < 1)
      return order;
    while (peeled[*leftmost])
      ++leftmost;
    CloseBoundary(table, *leftmost, mesh.angleLimit_);
    ring = FindInnerRing(table, *leftmost, ring, size);
  }
  return {};
}

}  // namespace qvl::cal
