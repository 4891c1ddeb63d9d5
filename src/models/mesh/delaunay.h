#pragma once

#include "models/mesh/vertex_neighbour_table.h"

namespace qvl::cal {

// The sign of the in-circle determinant, exactly, for whole coordinates below 2^16. The point d lies inside
// the circle through a, b and c when this sign times their orientation is positive.
int InCircle(Point2d a, Point2d b, Point2d c, Point2d d);

// Gives a table of distinct vertices, and no edges yet, the edges of their Delaunay triangulation.
void Triangulate(CVertexNeighbourTable& table);

}  // namespace qvl::cal
