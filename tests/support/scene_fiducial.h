#pragma once

// A chessboard that carries a fiducial. Its symbol is made by libdmtx, which shares nothing with the reader:
//
//   const Scene scene({.tiltDegrees = 20});
//   const QVL_ID image = Render(scene, ChessboardWithFiducial(scene.grid(), {}), {.blur = 1}).ToBuffer();

#include <array>
#include <string>
#include <vector>

#include "support/scene.h"
#include "support/scene_image.h"

namespace qvl::test {

enum class SymbolShape { Square, Oblong };

// The smallest Data Matrix symbol of a text, upright: its solid sides are left and bottom.
class DataMatrixSymbol {
 public:
  explicit DataMatrixSymbol(const std::string& text, SymbolShape shape = SymbolShape::Square);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The position is in modules from the top left corner. False outside the symbol.
  bool IsInk(Vec2 position) const;

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::vector<bool> ink_;
};

// As it stands, it gives the points of a default GridLayout their true coordinates, in millimetres.
struct Fiducial {
  std::string text = "323625453";
  int column = 4;  // of the grid point at the block's top left
  int row = 3;
  int width = 2;  // in squares
  int height = 2;
  SymbolShape shape = SymbolShape::Square;
  bool negative = false;  // a light symbol on a dark patch

  // From the block's sides, in squares, to the blank patch and to the room that the symbol is centred in.
  double patchInset = 0.3;
  double symbolInset = 0.42;

  // The block's corners, clockwise from its top left.
  std::array<Vec3, 4> Outline(const GridLayout& grid) const;
};

Pattern ChessboardWithFiducial(const GridLayout& grid, const Fiducial& fiducial);

}  // namespace qvl::test
