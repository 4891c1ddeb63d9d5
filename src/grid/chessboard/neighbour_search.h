#pragma once

#include <optional>

#include "grid/chessboard/square.h"
#include "grid/chessboard/square_extractor.h"
#include "grid/chessboard/surroundings_mask.h"
#include "grid/chessboard/work_image.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Looks at the surroundings of single squares. Thresholds and sizes come from the square itself, so the
// search follows changes of light and perspective across the board.
class NeighbourSearch {
 public:
  NeighbourSearch(const core::ImageBufferInfo& image, CChessboardSquareExtractor& extractor)
      : image_(image), extractor_(extractor) {}

  // Finds a seed again, with its grey level and contour.
  std::optional<ChessboardSquare> DescribeSeed(const ChessboardSquare& seed);

  // The squares of the other colour that share an edge with a described square: four, or fewer at the rim of
  // the board. Nothing when it does not look like a square of a board.
  std::optional<SquareList> SearchSquareNeighbours(const ChessboardSquare& square);

 private:
  void SetSearchWindow(const ChessboardSquare& square);
  bool VerifySquareSurroundings(const ChessboardSquare& square, SquareQuery query);
  bool ShowsSquares(size_t count, const core::ImageBufferInfo& mask, SquareQuery query);

  const core::ImageBufferInfo& image_;
  CChessboardSquareExtractor& extractor_;
  core::ImageBufferInfo window_;
  Point2d windowOffset_;
  WorkImage maskedWindow_{core::SampleType::UInt8};
  WorkImage windowMask_{core::SampleType::Binary};
  SurroundingsMask surroundingsMask_;
};

}  // namespace qvl::cal::grid
