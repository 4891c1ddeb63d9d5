#pragma once

#include <optional>
#include <vector>

#include "models/mesh/vertex_neighbour_table.h"

namespace qvl::cal {

// A walk around a mesh, with its sharpest turns.
struct BoundaryCorners {
  std::vector<MeshVertex> vertices;  // clockwise on screen
  std::vector<double> angles;        // the outer angle at each, in degrees
  std::vector<size_t> corners;       // places in the walk
  double smallestCornerAngle = 0;
};

// Nothing when fewer than `count` vertices of the boundary are convex.
std::optional<BoundaryCorners> FindSharpestBoundaryVertices(const CVertexNeighbourTable& table,
                                                            MeshVertex leftmost, size_t count);

// Puts four corners in the order top left, top right, bottom left, bottom right.
void SortCornersInReadingOrder(const CVertexNeighbourTable& table, BoundaryCorners& boundary);

}  // namespace qvl::cal
