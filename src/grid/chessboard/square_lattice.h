#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "foundation/table2d.h"
#include "grid/chessboard/centre_index.h"
#include "grid/chessboard/grid_placement.h"
#include "grid/chessboard/neighbour_search_crew.h"
#include "grid/chessboard/square.h"
#include "grid/common/lattice_turn.h"

namespace qvl::cal::grid {

// The centres of the squares that the square of a cell is linked to: up, right, down and left. Missing where
// there is no link.
using SquareLinks = std::array<Point2d, 4>;

// Square centres by lattice position. A square that was not found is missing.
struct SquareCentreTable {
  PointTable2D centres;
  Polarity originPolarity = Polarity::Dark;  // of the first cell
  Table2D<SquareLinks> links;                // empty where the squares are not linked
};

// The squares that were accepted as part of a board, each linked to those that share an edge with it.
class SquareLattice {
 public:
  // Adds a square and links it to those of its neighbours that are already there.
  void AddSquareToLattice(const ChessboardSquare& square, const SquareList& neighbours);

  // Lays out the squares that a chain of links connects to the first one, of which there must be one.
  SquareCentreTable BuildSquareCentreTable();

  // A window of that table, walked afresh: each row from the first square placed at its first cell, then
  // along right links. Where two squares claim one cell, it can hold another square than the table.
  SquareCentreTable WalkWindow(const GridPlacement& window) const;

  bool empty() const { return entries_.empty(); }

 private:
  enum Direction { kUp, kRight, kDown, kLeft };
  static constexpr std::array kDirections = {kUp, kRight, kDown, kLeft};

  struct Entry {
    Point2d centre;
    std::array<Entry*, kDirections.size()> links = {};
    std::optional<LatticeCell> coordinates;
  };

  struct LinkSums {
    std::array<Point2d, kDirections.size()> vectors = {};
    std::array<int, kDirections.size()> counts = {};
  };

  static Direction OppositeDirection(Direction direction);
  static LatticeCell NeighbourCoordinates(LatticeCell coordinates, Direction direction);
  static void SetLink(Entry& from, Direction direction, Entry& to);
  static void AccumulateLinkVectors(std::span<const Entry* const> entries, LinkSums& sums);

  Entry* FindNearestLatticeSquare(Point2d point, double maximumDistance);
  std::optional<Direction> LinkDirection(const Entry& from, const Entry& to) const;
  void AssignLatticeCoordinates();
  void PlaceLatticeNeighbour(Entry& entry, LatticeCell coordinates);
  const Entry* FindLatticeSquare(LatticeCell coordinates) const;
  // Reaches a cell through a link of the square before it, or else by looking it up.
  const Entry* FollowingSquare(const Entry* previous, Direction direction, LatticeCell coordinates) const;
  static void Record(const Entry& square, Point2d& centre, SquareLinks& links);

  std::deque<Entry> entries_;                     // a deque never moves them
  CentreIndex index_;                             // of the entries
  std::array<Point2d, kDirections.size()> axes_;  // stand in for the links' vectors while there are too few
  Polarity firstPolarity_ = Polarity::Dark;
  LatticeCell firstCell_;  // of the table
};

// Walks breadth first from the seed to every square of its board that the search accepts.
SquareLattice GrowSquareLattice(NeighbourSearchCrew& searches, const ChessboardSquare& seed);

}  // namespace qvl::cal::grid
