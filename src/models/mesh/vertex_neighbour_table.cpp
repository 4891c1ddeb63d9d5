/*
 * Keeps a planar graph as one ring of neighbours per vertex, sorted by angle, and finds triangles
 * and boundaries by stepping round these rings. An edge stands in the lists of both its ends, so
 * edges are added and removed in pairs. Stepping from a neighbour requires that it is in the list.
 */
#include "models/mesh/vertex_neighbour_table.h"

#include <algorithm>

#include "numeric/angle.h"
#include "numeric/point_set.h"

namespace qvl::cal {
namespace {

// A vertex of a triangulation has six neighbours on average.
constexpr size_t kUsualNeighbourLimit = 8;

// Whether atan2 of the first direction, taken in (-pi, pi], exceeds that of the second.
bool HasLargerAngle(Point2d first, Point2d second) {
  // Splits the angles into (0, pi] and (-pi, 0]. Two directions in the same half are less than pi
  // apart, so the sign of their cross product orders them without computing an angle: (0, 1) comes
  // out larger than (1, 1).
  const auto isPositive = [](Point2d d) { return d.y > 0 || (d.y == 0 && d.x < 0); };
  return isPositive(first) != isPositive(second) ? isPositive(first) : Cross(second, first) > 0;
}

}  // namespace

// The lists are sized from the member, since the parameter has been moved from by then; vertices_
// must therefore stay declared before lists_.
CVertexNeighbourTable::CVertexNeighbourTable(std::vector<Point2d> vertices)
    : vertices_(std::move(vertices)), lists_(vertices_.size()) {
  for (CVertexNeighbourList& list : lists_)
    list.reserve(kUsualNeighbourLimit);
}

double CVertexNeighbourTable::Orientation(MeshVertex a, MeshVertex b, MeshVertex c) const {
  return cal::Orientation(vertices_[a], vertices_[b], vertices_[c]);
}

void CVertexNeighbourTable::AddEdge(MeshVertex a, MeshVertex b) {
  InsertNeighbour(a, b);
  InsertNeighbour(b, a);
}

void CVertexNeighbourTable::RemoveEdge(MeshVertex a, MeshVertex b) {
  RemoveNeighbour(a, b);
  RemoveNeighbour(b, a);
}

void CVertexNeighbourTable::RemoveVertex(MeshVertex vertex) {
  for (const MeshVertex neighbour : lists_[vertex])
    RemoveNeighbour(neighbour, vertex);
  // Cleared last, because the loop above reads this list while it changes those of the neighbours.
  lists_[vertex].clear();
}

MeshVertex CVertexNeighbourTable::NextNeighbour(MeshVertex vertex, MeshVertex neighbour) const {
  const CVertexNeighbourList& list = lists_[vertex];
  return neighbour == list.back() ? list.front() : *std::next(std::find(list.begin(), list.end(), neighbour));
}

MeshVertex CVertexNeighbourTable::PreviousNeighbour(MeshVertex vertex, MeshVertex neighbour) const {
  const CVertexNeighbourList& list = lists_[vertex];
  return neighbour == list.front() ? list.back() : *std::prev(std::find(list.begin(), list.end(), neighbour));
}

std::optional<MeshVertex> CVertexNeighbourTable::Apex(MeshEdge edge) const {
  const MeshVertex apex = PreviousNeighbour(edge.from, edge.to);
  // In a lone triangle both sides of an edge lead to the same third vertex, and only the
  // orientation tells the inner side from the outer. The second test makes sure that the far end
  // closes the same triangle.
  if (Orientation(edge.from, edge.to, apex) > 0 && NextNeighbour(edge.to, edge.from) == apex)
    return apex;
  return std::nullopt;
}

std::vector<MeshVertex> CVertexNeighbourTable::WalkBoundary(MeshVertex leftmost) const {
  if (lists_[leftmost].empty())
    return {leftmost};
  std::vector<MeshVertex> boundary;
  const MeshEdge first = FirstBoundaryEdge(leftmost);
  MeshEdge edge = first;
  do {
    boundary.push_back(edge.from);
    edge = NextBoundaryEdge(edge);
  } while (edge != first);
  return boundary;
}

double CVertexNeighbourTable::BoundaryAngle(MeshVertex vertex, MeshVertex previous, MeshVertex next) const {
  const Point2d forward = vertices_[next] - vertices_[vertex];
  const Point2d backward = vertices_[previous] - vertices_[vertex];
  const double length = Length(forward);
  const double degrees = Atan2Degrees({Dot(backward, forward) / length, Cross(backward, forward) / length});
  // A right-angled corner gives -90 and becomes 270; a line's end, where previous and next are the
  // same, gives 0 and becomes 360.
  return degrees > 0 ? degrees : degrees + kFullTurnDegrees;
}

void CVertexNeighbourTable::InsertNeighbour(MeshVertex vertex, MeshVertex neighbour) {
  const Point2d centre = vertices_[vertex];
  CVertexNeighbourList& list = lists_[vertex];
  const auto place = std::lower_bound(list.begin(), list.end(), neighbour, [&](MeshVertex a, MeshVertex b) {
    return HasLargerAngle(vertices_[a] - centre, vertices_[b] - centre);
  });
  list.insert(place, neighbour);
}

void CVertexNeighbourTable::RemoveNeighbour(MeshVertex vertex, MeshVertex neighbour) {
  std::erase(lists_[vertex], neighbour);
}

}  // namespace qvl::cal
