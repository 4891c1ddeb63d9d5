/*
 * Picks the sharpest turns of a mesh's outline as its corners, and can then put four of them in
 * reading order. Corners are places in the walk, not vertices, so callers can count steps between
 * them.
 */
#include "models/mesh/boundary_corners.h"

#include <algorithm>
#include <numeric>

#include "numeric/angle.h"

namespace qvl::cal {

std::optional<BoundaryCorners> FindSharpestBoundaryVertices(const CVertexNeighbourTable& table,
                                                            MeshVertex leftmost, size_t count) {
  BoundaryCorners boundary{.vertices = table.WalkBoundary(leftmost)};
  const std::vector<MeshVertex>& walk = boundary.vertices;
  const size_t length = walk.size();
  if (length < count)
    return std::nullopt;
  for (size_t i = 0; i < length; ++i)
    boundary.angles.push_back(
        table.BoundaryAngle(walk[i], walk[(i + length - 1) % length], walk[(i + 1) % length]));

  boundary.corners.resize(length);
  std::iota(boundary.corners.begin(), boundary.corners.end(), 0);
  // The larger the outer angle, the sharper the turn: a square's corner has 270 degrees, a
  // straight side 180. Equal angles keep their order in the walk.
  std::stable_sort(boundary.corners.begin(), boundary.corners.end(),
                   [&](size_t a, size_t b) { return boundary.angles[a] > boundary.angles[b]; });
  boundary.corners.resize(count);
  // The last one kept is the least sharp, so testing it covers all; count must not be 0.
  boundary.smallestCornerAngle = boundary.angles[boundary.corners.back()];
  if (boundary.smallestCornerAngle < kHalfTurnDegrees)
    return std::nullopt;
  return boundary;
}

void SortCornersInReadingOrder(const CVertexNeighbourTable& table, BoundaryCorners& boundary) {
  const auto position = [&](size_t corner) { return table.Position(boundary.vertices[corner]); };
  std::vector<size_t>& corners = boundary.corners;
  std::sort(corners.begin(), corners.end(), [&](size_t a, size_t b) {
    return table.PrecedesInY(boundary.vertices[a], boundary.vertices[b]);
  });
  // Places 0 and 1 now hold the upper pair, 2 and 3 the lower.
  for (const size_t left : {0, 2})
    if (position(corners[left + 1]).x < position(corners[left]).x)
      std::swap(corners[left], corners[left + 1]);
}

}  // namespace qvl::cal
