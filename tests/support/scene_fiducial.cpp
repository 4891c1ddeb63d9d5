/*
 * Encodes text as a Data Matrix symbol with libdmtx and lays it over a chessboard.
 * DataMatrixSymbol copies the modules out of the encoder, top row first, so nothing of libdmtx
 * outlives its constructor. ChessboardWithFiducial scales and centres the symbol in its place on
 * the grid and returns a function of one world point.
 */
#include "support/scene_fiducial.h"

#include <dmtx.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace qvl::test {

DataMatrixSymbol::DataMatrixSymbol(const std::string& text, SymbolShape shape) {
  const auto destroy = [](DmtxEncode* encoder) { dmtxEncodeDestroy(&encoder); };
  const std::unique_ptr<DmtxEncode, decltype(destroy)> encoder(dmtxEncodeCreate());
  dmtxEncodeSetProp(encoder.get(), DmtxPropSizeRequest,
                    shape == SymbolShape::Square ? DmtxSymbolSquareAuto : DmtxSymbolRectAuto);
  std::vector<unsigned char> bytes(text.begin(), text.end());
  if (dmtxEncodeDataMatrix(encoder.get(), static_cast<int>(bytes.size()), bytes.data()) != DmtxPass)
    throw std::invalid_argument("No symbol holds " + text);

  rows_ = encoder->region.symbolRows;
  columns_ = encoder->region.symbolCols;
  for (int row = rows_ - 1; row >= 0; --row) {  // libdmtx counts them from the bottom
    for (int column = 0; column < columns_; ++column) {
      const int status = dmtxSymbolModuleStatus(encoder->message, encoder->region.sizeIdx, row, column);
      ink_.push_back((status & DmtxModuleOnRGB) != 0);
    }
  }
}

bool DataMatrixSymbol::IsInk(Vec2 position) const {
  // The sign is tested before the cast, which would truncate -0.5 to 0 and so hit the first
  // module.
  return position.x >= 0 && position.x < columns_ && position.y >= 0 && position.y < rows_ &&
         ink_[static_cast<size_t>(position.y) * columns_ + static_cast<size_t>(position.x)];
}

std::array<Vec3, 4> Fiducial::Outline(const GridLayout& grid) const {
  return {grid.At(row, column), grid.At(row, column + width), grid.At(row + height, column + width),
          grid.At(row + height, column)};
}

Pattern ChessboardWithFiducial(const GridLayout& grid, const Fiducial& fiducial) {
  const auto sizeWithin = [&](double inset) {
    // At serves here to turn a size in grid cells into world units; the inset comes off both
    // sides.
    return grid.At(fiducial.height - 2 * inset, fiducial.width - 2 * inset);
  };
  const DataMatrixSymbol symbol(fiducial.text, fiducial.shape);
  const Vec3 centre = grid.At(fiducial.row + fiducial.height / 2.0, fiducial.column + fiducial.width / 2.0);
  const Vec3 patch = sizeWithin(fiducial.patchInset), room = sizeWithin(fiducial.symbolInset);
  // Modules stay square, so the tighter direction decides: room of 80 by 40 for 32 columns and 8
  // rows gives min(2.5, 5) = 2.5.
  const double module = std::min(room.x / symbol.columns(), room.y / symbol.rows());

  // Everything is captured by value, as the function outlives this call's locals.
  return [=, board = Chessboard(grid), negative = fiducial.negative](Vec2 world) {
    const double x = world.x - centre.x, y = world.y - centre.y;
    if (std::abs(x) >= patch.x / 2 || std::abs(y) >= patch.y / 2)
      return board(world);
    // Positions beyond the symbol count as no ink, so the rest of the patch forms a plain margin:
    // 1 normally, 0 when negative.
    const bool isInk = symbol.IsInk({x / module + symbol.columns() / 2.0, y / module + symbol.rows() / 2.0});
    return isInk == negative ? 1.0 : 0.0;
  };
}

}  // namespace qvl::test
