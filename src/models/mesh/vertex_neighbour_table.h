#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal {

// A vertex is named by the index of the point that it was made from.
using MeshVertex = int64_t;

struct MeshEdge {
  MeshVertex from = 0;
  MeshVertex to = 0;

  friend bool operator==(const MeshEdge&, const MeshEdge&) = default;
};

// A vertex's neighbours by decreasing atan2 of their direction, which is anticlockwise on screen.
using CVertexNeighbourList = std::vector<MeshVertex>;

// The edges of a planar graph. Its vertices have whole coordinates below 2^16, which makes every orientation
// test exact.
class CVertexNeighbourTable {
 public:
  CVertexNeighbourTable() = default;
  explicit CVertexNeighbourTable(std::vector<Point2d> vertices);

  int64_t size() const { return std::ssize(vertices_); }
  Point2d Position(MeshVertex vertex) const { return vertices_[vertex]; }
  const CVertexNeighbourList& Neighbours(MeshVertex vertex) const { return lists_[vertex]; }

  // The orders by x, then y, and by y, then x.
  bool PrecedesInX(MeshVertex a, MeshVertex b) const {
    return std::tie(vertices_[a].x, vertices_[a].y) < std::tie(vertices_[b].x, vertices_[b].y);
  }
  bool PrecedesInY(MeshVertex a, MeshVertex b) const {
    return std::tie(vertices_[a].y, vertices_[a].x) < std::tie(vertices_[b].y, vertices_[b].x);
  }

  // Positive when a, b, c run clockwise on screen.
  double Orientation(MeshVertex a, MeshVertex b, MeshVertex c) const;

  void AddEdge(MeshVertex a, MeshVertex b);
  void RemoveEdge(MeshVertex a, MeshVertex b);
  void RemoveVertex(MeshVertex vertex);

  // The neighbour after or before a given one, cyclically.
  MeshVertex NextNeighbour(MeshVertex vertex, MeshVertex neighbour) const;
  MeshVertex PreviousNeighbour(MeshVertex vertex, MeshVertex neighbour) const;

  // The third vertex of the triangle that lies to the right of the edge on screen, if one does.
  std::optional<MeshVertex> Apex(MeshEdge edge) const;

  // The edge that follows on a boundary walked clockwise on screen.
  MeshEdge NextBoundaryEdge(MeshEdge edge) const { return {edge.to, PreviousNeighbour(edge.to, edge.from)}; }

  // The boundary edge that leaves the leftmost vertex (the topmost of them), which must have a neighbour.
  MeshEdge FirstBoundaryEdge(MeshVertex leftmost) const { return {leftmost, lists_[leftmost].back()}; }

  // The boundary from the leftmost vertex on, clockwise on screen. A mere line is walked out and back.
  std::vector<MeshVertex> WalkBoundary(MeshVertex leftmost) const;

  // The angle at a vertex, in degrees in (0, 360], on the left of the path that passes through it. On a
  // boundary this is the outer angle: 180 along a side, 270 at a rectangle's corner, 360 at a line's end.
  double BoundaryAngle(MeshVertex vertex, MeshVertex previous, MeshVertex next) const;

 private:
  void InsertNeighbour(MeshVertex vertex, MeshVertex neighbour);
  void RemoveNeighbour(MeshVertex vertex, MeshVertex neighbour);

  std::vector<Point2d> vertices_;
  std::vector<CVertexNeighbourList> lists_;
};

}  // namespace qvl::cal
