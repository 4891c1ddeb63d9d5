// Divide and conquer after Lee and Schachter, with Dwyer's alternating cuts, which keep the pieces compact
// and so spare the merges many long edges.

#include "models/mesh/delaunay.h"

#include <algorithm>
#include <numeric>

namespace qvl::cal {
namespace {

enum class Cut { AcrossX, AcrossY };

class Triangulator {
 public:
  explicit Triangulator(CVertexNeighbourTable& table) : table_(table) {}

  void Triangulate(std::span<MeshVertex> vertices, Cut cut) {
    const auto precedes = [this, cut](MeshVertex a, MeshVertex b) {
      return cut == Cut::AcrossX ? table_.PrecedesInX(a, b) : table_.PrecedesInY(a, b);
    };
    if (vertices.size() < 4) {
      std::sort(vertices.begin(), vertices.end(), precedes);
      JoinFewVertices(vertices);
      return;
    }
    const std::span<MeshVertex> first = vertices.first(vertices.size() / 2);
    const std::span<MeshVertex> second = vertices.subspan(first.size());
    std::nth_element(vertices.begin(), vertices.begin() + std::ssize(first), vertices.end(), precedes);
    const MeshEdge facing{*std::max_element(first.begin(), first.end(), precedes), second.front()};

    const Cut nextCut = cut == Cut::AcrossX ? Cut::AcrossY : Cut::AcrossX;
    Triangulate(first, nextCut);
    Triangulate(second, nextCut);
    Merge(FindCommonTangent(facing));
  }

 private:
  void JoinFewVertices(std::span<const MeshVertex> sorted) {
    for (size_t i = 1; i < sorted.size(); ++i)
      table_.AddEdge(sorted[i - 1], sorted[i]);
    if (sorted.size() == 3 && table_.Orientation(sorted[0], sorted[1], sorted[2]) != 0)
      table_.AddEdge(sorted[0], sorted[2]);
  }

  // From the halves' facing extremes to the bridge that has every other vertex on its right, on screen.
  MeshEdge FindCommonTangent(MeshEdge bridge) const {
    MeshVertex afterFrom = OutermostNeighbour(bridge.from, +1);
    MeshVertex afterTo = OutermostNeighbour(bridge.to, -1);
    while (true) {
      if (table_.Orientation(bridge.from, bridge.to, afterFrom) < 0) {
        std::swap(bridge.from, afterFrom);
        afterFrom = table_.NextNeighbour(bridge.from, afterFrom);
      } else if (table_.Orientation(bridge.from, bridge.to, afterTo) < 0) {
        std::swap(bridge.to, afterTo);
        afterTo = table_.PreviousNeighbour(bridge.to, afterTo);
      } else {
        return bridge;
      }
    }
  }

  // The neighbours of an extreme vertex span less than half a turn. This is the last of them in the sense of
  // positive (+1) or negative (-1) orientation.
  MeshVertex OutermostNeighbour(MeshVertex extreme, int sense) const {
    const CVertexNeighbourList& neighbours = table_.Neighbours(extreme);
    return *std::max_element(neighbours.begin(), neighbours.end(), [&](MeshVertex a, MeshVertex b) {
      return sense * table_.Orientation(extreme, a, b) > 0;
    });
  }

  // Stitches the halves together, one bridge after the other, up to their other common tangent.
  void Merge(MeshEdge bridge) {
    while (true) {
      table_.AddEdge(bridge.from, bridge.to);
      const auto fromCandidate =
          FindCandidate(bridge, bridge.from, &CVertexNeighbourTable::PreviousNeighbour);
      const auto toCandidate = FindCandidate(bridge, bridge.to, &CVertexNeighbourTable::NextNeighbour);
      if (toCandidate && (!fromCandidate || IsInsideCircle(bridge, *fromCandidate, *toCandidate)))
        bridge.to = *toCandidate;
      else if (fromCandidate)
        bridge.from = *fromCandidate;
      else
        return;
    }
  }

  // The neighbour of one end of the bridge that could form the next triangle with it. Edges that the other
  // half makes illegal are removed on the way; cocircular points keep theirs.
  template <typename Turn>
  std::optional<MeshVertex> FindCandidate(MeshEdge bridge, MeshVertex end, Turn turn) {
    MeshVertex candidate = (table_.*turn)(end, end == bridge.from ? bridge.to : bridge.from);
    while (table_.Orientation(bridge.from, bridge.to, candidate) > 0) {
      const MeshVertex next = (table_.*turn)(end, candidate);
      if (!IsInsideCircle(bridge, candidate, next))
        return candidate;
      table_.RemoveEdge(end, candidate);
      candidate = next;
    }
    return std::nullopt;
  }

  bool IsInsideCircle(MeshEdge bridge, MeshVertex apex, MeshVertex vertex) const {
    return InCircle(table_.Position(bridge.from), table_.Position(bridge.to), table_.Position(apex),
                    table_.Position(vertex)) > 0;
  }

  CVertexNeighbourTable& table_;
};

}  // namespace

int InCircle(Point2d a, Point2d b, Point2d c, Point2d d) {
  // Each factor is exact in a double; their products take up to 66 bits.
  const auto term = [d](Point2d lifted, Point2d p, Point2d q) {
    return static_cast<__int128>(static_cast<int64_t>(SquaredLength(lifted - d))) *
           static_cast<int64_t>(Cross(p - d, q - d));
  };
  const __int128 determinant = term(a, b, c) + term(b, c, a) + term(c, a, b);
  return (determinant > 0) - (determinant < 0);
}

void Triangulate(CVertexNeighbourTable& table) {
  std::vector<MeshVertex> vertices(table.size());
  std::iota(vertices.begin(), vertices.end(), 0);
  Triangulator(table).Triangulate(vertices, Cut::AcrossX);
}

}  // namespace qvl::cal
