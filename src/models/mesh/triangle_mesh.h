#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/point.h"
#include "models/mesh/vertex_neighbour_table.h"
#include "numeric/angle.h"

namespace qvl::cal {

using MeshTriangle = std::array<MeshVertex, 3>;

// The affine map that takes one triangle to another: x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5.
struct TriangleMap {
  std::array<double, 6> m = {};

  static TriangleMap Between(const MeshTriangle& triangle, std::span<const Point2d> source,
                             std::span<const Point2d> target);

  Point2d MapDirection(Point2d d) const { return {m[0] * d.x + m[1] * d.y, m[3] * d.x + m[4] * d.y}; }
  Point2d MapPoint(Point2d p) const { return MapDirection(p) + Point2d{m[2], m[5]}; }
};

struct TriangleLocation {
  MeshTriangle triangle = {};
  bool inside = false;
};

// The part of an image row that lies in one triangle. It begins where the previous one ends.
struct RowSpan {
  int64_t endColumn = 0;  // inclusive
  int64_t triangle = 0;
};

// The largest whole number whose fourth power is below 2^63.
inline constexpr double kQuantisationSteps = 55108;

// A mesh can have a million vertices, so running out of memory for one is reported instead of being fatal.
bool RefuseForLackOfMemory();

// The Delaunay triangulation of a set of points. Its shape is decided on copies rounded to 1 / 55108 of the
// set's extent, with exact arithmetic; positions and maps use the points as they were given.
class CTriangleMesh {
 public:
  // Fails for points that are not finite, and, with a report, for two that coincide after rounding or for
  // lack of memory.
  bool BuildTriangleMesh(std::span<const Point2d> points);

  std::span<const Point2d> points() const { return originals_; }

  // Removes the flat triangles along the boundary: those whose inner corner is wider than the limit, in
  // degrees below 180. Returns whether what remains has a simple closed boundary.
  bool TrimMeshBoundary(double angleLimit);

  // The boundary's points, clockwise on screen.
  std::vector<Point2d> GetMeshBoundary() const;

  // Orders points that form a grid: ring by ring from the outside in, each ring clockwise on screen from a
  // corner, first along a side of `columns` points. Returns rows x columns indices, or none when the points
  // are no such grid. Takes the mesh apart.
  std::vector<int64_t> OrderMeshPointsAsGrid(int64_t rows, int64_t columns);

  // The triangle at a vertex that lies in the direction of a point, or the nearest to it when that direction
  // leaves the mesh. The vertex must belong to a triangle.
  TriangleLocation LocateTriangleAtVertex(Point2d point, MeshVertex vertex) const;

  // The triangle that holds a point, sought from the vertex nearest to it. For a point outside the mesh it is
  // that of LocateTriangleAtVertex.
  TriangleLocation WalkToTriangle(Point2d point, MeshVertex nearest) const;

  // The two neighbours of a vertex nearest to a point that make a usable triangle with it.
  std::optional<MeshTriangle> FindNearestNeighbourPair(Point2d point, MeshVertex vertex) const;

  // Lists each triangle once, its vertices ascending. What follows needs this list.
  void BuildMeshTriangles();
  const std::vector<MeshTriangle>& triangles() const { return triangles_; }

  // Both point sets are indexed like the vertices.
  void ComputeTriangleMaps(std::span<const Point2d> source, std::span<const Point2d> target);
  const std::vector<TriangleMap>& triangleMaps() const { return triangleMaps_; }

  // The map of the triangle at the vertex nearest to a point, found by trying them all.
  const TriangleMap& FindNearestTriangleMap(Point2d point) const;

  // Prepares ComputeRowSpans. Fails unless the boundary is a rectangle, whose sides must run along the axes.
  bool FindLeftSide();

  // The triangles that a row within the rectangle crosses, from left to right.
  std::vector<RowSpan> ComputeRowSpans(int64_t row) const;

 private:
  MeshVertex boundaryStart() const { return sortedOrder_.front(); }
  bool Contains(const MeshTriangle& triangle, Point2d point) const;
  int64_t FindTriangle(MeshTriangle triangle) const;

  std::vector<Point2d> originals_;
  CVertexNeighbourTable neighbours_;
  std::vector<MeshVertex> sortedOrder_;  // by x, then y
  double angleLimit_ = kHalfTurnDegrees;

  std::vector<MeshTriangle> triangles_;
  std::vector<int64_t> firstTriangle_;  // per vertex: where the triangles of which it is the lowest begin
  std::vector<TriangleMap> triangleMaps_;
  std::vector<MeshVertex> leftSide_;  // from top to bottom
  int64_t rightEndX_ = 0;             // the bottom right corner's column
};

}  // namespace qvl::cal
