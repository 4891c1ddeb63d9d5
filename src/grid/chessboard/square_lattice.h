#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/centre_index.h"
#include "grid/chessboard/neighbour_search.h"
#include "grid/chessboard/square.h"

namespace qvl::cal::grid {

// Square centres by lattice position. A square that was not found is missing.
struct SquareCentreTable {
  PointTable2D centres;
  Polarity originPolarity = Polarity::Dark;  // of the first cell
};

// The squares that were accepted as part of a board, each linked to those that share an edge with it.
class SquareLattice {
 public:
  // Adds a square and links it to those of its neighbours that are already there.
  void AddSquareToLattice(const ChessboardSquare& square, const SquareList& neighbours);

  // Lays out the squares that a chain of links connects to the first one, of which there must be one.
  SquareCentreTable BuildSquareCentreTable();

  bool empty() const { return entries_.empty(); }

 private:
  enum Direction { kUp, kRight, kDown, kLeft };
  static constexpr std::array kDirections = {kUp, kRight, kDown, kLeft};

  struct Coordinates {
    int64_t column = 0;
    int64_t row = 0;
  };

  struct Entry {
    Point2d centre;
    std::array<Entry*, kDirections.size()> links = {};
    std::optional<Coordinates> coordinates;
  };

  static Direction OppositeDirection(Direction direction);
  static Coordinates NeighbourCoordinates(Coordinates coordinates, Direction direction);
  static void SetLink(Entry& from, Direction direction, Entry& to);

  Entry* FindNearestLatticeSquare(Point2d point, double maximumDistance);
  std::optional<Direction> LinkDirection(const Entry& from, const Entry& to) const;
  void AssignLatticeCoordinates();

  std::deque<Entry> entries_;                     // a deque never moves them
  CentreIndex index_;                             // of the entries
  std::array<Point2d, kDirections.size()> axes_;  // stand in for the links' vectors while there are too few
  Polarity firstPolarity_ = Polarity::Dark;
};

// Walks breadth first from the seed to every square of its board that the search accepts.
SquareLattice GrowSquareLattice(NeighbourSearch& search, const ChessboardSquare& seed);

}  // namespace qvl::cal::grid
