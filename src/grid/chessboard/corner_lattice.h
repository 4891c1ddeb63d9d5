// The corners between the squares of a board, as candidates that are confirmed one by one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/table2d.h"
#include "grid/chessboard/square_lattice.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// A node, or the step from one node to another.
struct LatticeKey {
  int64_t column = 0;
  int64_t row = 0;

  friend constexpr bool operator==(const LatticeKey&, const LatticeKey&) = default;
  friend constexpr LatticeKey operator+(LatticeKey a, LatticeKey b) {
    return {a.column + b.column, a.row + b.row};
  }
  friend constexpr LatticeKey operator-(LatticeKey a, LatticeKey b) {
    return {a.column - b.column, a.row - b.row};
  }
};

// In order of trust. A node that fails a test is open again.
enum class CornerNodeState {
  Open,       // it has no position
  Predicted,  // its position awaits refinement
  Refined,    // it awaits its pattern score
  Scored,     // it awaits the comparison with its neighbours
  Confirmed,
};

// The latest positions that were tried for a node, so that no failure is repeated.
class PositionHistory {
 public:
  void Record(Point2d position) { positions_[count_++ % positions_.size()] = position; }
  bool Holds(Point2d position) const;  // to within a pixel

 private:
  std::array<Point2d, 4> positions_;
  size_t count_ = 0;
};

struct CornerNode {
  CornerNodeState state = CornerNodeState::Open;
  Point2d position;
  double score = 0;
  PositionHistory history;
};

// A second-rate position, for a node that does not lie between four squares.
struct CornerSeedEstimate {
  LatticeKey key;
  Point2d position;
};

struct CornerLattice {
  const core::ImageBufferInfo& image;
  Polarity originPolarity;  // of the square before node (0, 0) in both directions
  Table2D<CornerNode> nodes;

  // Between passes, each node that is not confirmed stands in the list of its state.
  std::vector<LatticeKey> openList;
  std::vector<LatticeKey> refineList;
  std::vector<LatticeKey> scoreList;
  std::vector<LatticeKey> ratioList;
  std::vector<CornerSeedEstimate> seedList;

  CornerNode& operator[](LatticeKey key) { return nodes[key.row][key.column]; }
  const CornerNode& operator[](LatticeKey key) const { return nodes[key.row][key.column]; }

  // Null outside the table, and for a node in a lower state.
  const CornerNode* Find(LatticeKey key, CornerNodeState atLeast) const {
    return nodes.Contains(key.row, key.column) && (*this)[key].state >= atLeast ? &(*this)[key] : nullptr;
  }
  const CornerNode* FindConfirmed(LatticeKey key) const { return Find(key, CornerNodeState::Confirmed); }

  // Gives a node a new state and enters it in that state's list. The caller takes it out of its former list.
  void Enter(LatticeKey key, CornerNodeState state);
  std::vector<LatticeKey>& ListOf(CornerNodeState unconfirmedState);
};

// Makes a node of every corner of the squares, and `margin` (at least 1) further nodes on each side.
CornerLattice BuildCornerLattice(const core::ImageBufferInfo& image, const SquareCentreTable& squares,
                                 int64_t margin);

// The smallest table that holds the confirmed corners; it is empty when there are none.
struct ConfirmedCorners {
  PointTable2D corners;
  Polarity originPolarity = Polarity::Dark;  // of the square before the first corner in both directions
  bool reachesEdge = false;  // whether the nodes ran out on some side, and the board may go on

  // The squares between the corners. The table must not be empty.
  SquareCentreTable Squares() const;
};

ConfirmedCorners GatherConfirmedCorners(const CornerLattice& lattice);

}  // namespace qvl::cal::grid
