#include "grid/chessboard/rectangle_trim.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace qvl::cal::grid {
namespace {

constexpr double kBorderBand = 16;  // pixels
constexpr int64_t kLowestAgreement = 2;

// The node table as seen from one side: lines that run inwards from it.
struct Side {
  bool alongRows;
  bool fromEnd;
  int64_t lineCount;
  int64_t lineLength;

  LatticeKey Node(int64_t line, int64_t depth) const {
    const int64_t index = fromEnd ? lineLength - 1 - depth : depth;
    return alongRows ? LatticeKey{index, line} : LatticeKey{line, index};
  }
};

// How many lines start at each depth, with room for one more corner before them or without.
struct LineEnds {
  std::vector<int64_t> inside;
  std::vector<int64_t> border;
};

bool IsWellInside(double position, int64_t size) {
  return position >= kBorderBand && position <= static_cast<double>(size - 1) - kBorderBand;
}

bool HasRoomBefore(const CornerLattice& lattice, const CornerNode& first, const CornerNode* second) {
  if (second == nullptr)
    return false;
  const Point2d before = 2 * first.position - second->position;
  return IsWellInside(before.x, lattice.image.width) && IsWellInside(before.y, lattice.image.height);
}

LineEnds CountLineEnds(const CornerLattice& lattice, const Side& side) {
  LineEnds ends = {std::vector<int64_t>(side.lineLength), std::vector<int64_t>(side.lineLength)};
  for (int64_t line = 0; line < side.lineCount; ++line) {
    for (int64_t depth = 0; depth < side.lineLength; ++depth) {
      if (const CornerNode* first = lattice.FindConfirmed(side.Node(line, depth))) {
        const CornerNode* second = lattice.FindConfirmed(side.Node(line, depth + 1));
        ++(HasRoomBefore(lattice, *first, second) ? ends.inside : ends.border)[depth];
        break;
      }
    }
  }
  return ends;
}

// The depth of the board's edge, or 0 without agreement or when no line starts before it. Lines that start
// there vote for it; those that start anywhere else in the image, and those at the border that the cut would
// shorten, vote against. Two depths cannot both have a majority, so there are no ties to break.
int64_t ChooseTrimIndex(const LineEnds& ends) {
  const int64_t insideTotal = std::accumulate(ends.inside.begin(), ends.inside.end(), int64_t{0});
  int64_t shortened = 0;
  int64_t insideBefore = 0;
  for (int64_t depth = 0; depth < std::ssize(ends.inside); ++depth) {
    const int64_t elsewhere = insideTotal - ends.inside[depth];
    if (ends.inside[depth] - elsewhere - shortened >= kLowestAgreement)
      return shortened > 0 || insideBefore > 0 ? depth : 0;
    shortened += ends.border[depth];
    insideBefore += ends.inside[depth];
  }
  return 0;
}

}  // namespace

void TrimLatticeToRectangle(CornerLattice& lattice) {
  const int64_t rows = lattice.nodes.Rows();
  const int64_t columns = lattice.nodes.Columns();
  const Side left = {true, false, rows, columns};
  const Side right = {true, true, rows, columns};
  const Side top = {false, false, columns, rows};
  const Side bottom = {false, true, columns, rows};
  for (const Side& side : {left, right, top, bottom}) {
    const int64_t edge = ChooseTrimIndex(CountLineEnds(lattice, side));
    for (int64_t line = 0; line < side.lineCount; ++line) {
      for (int64_t depth = 0; depth < edge; ++depth)
        lattice[side.Node(line, depth)].state = CornerNodeState::Open;
    }
  }
}

}  // namespace qvl::cal::grid
