#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "grid/chessboard/corner_window.h"
#include "grid/chessboard/square.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// A score up to this is what noise gives.
constexpr double kLowestCornerScore = 0.18;

// The grey levels of the four squares that meet at a supposed corner, away from their edges. Below,
// `polarity` is what is expected of the square towards the previous row and column.
class CornerPattern {
 public:
  // Nothing when the image shows too little of one of the squares.
  static std::optional<CornerPattern> Sample(const core::ImageBufferInfo& image, Point2d corner,
                                             const CornerAxes& axes);

  // From 1 for a crisp black-and-white corner to -1 for the opposite order of colours. It grows with the cube
  // root of the contrast, and is halved where only one square differs from the rest.
  double Score(Polarity polarity) const;

  // The gap between the bright and the dark squares, over the spread of all four: 1 for a true corner of any
  // contrast, about 0 on the outer edge of a board, and -1 for the opposite order of colours.
  double Clarity(Polarity polarity) const;

  // The contrast between the diagonals, over the standard deviation within a square. It is about 1 or less
  // when the axes are wrong, so that each sample spans several squares.
  double Purity() const;

  // Whether score and clarity are high enough to rule out noise and the outer edge of a board.
  bool IsCorner(Polarity polarity) const;

  // Whether the four squares are so even that nothing can be lying across them.
  bool IsFlawless(Polarity polarity) const;

 private:
  struct Quadrant {
    std::array<int32_t, 256> histogram = {};
    int64_t count = 0;

    template <typename Measure>
    double Mean(const Measure& measure) const;
  };

  int MidPercentileThreshold(int64_t percent) const;

  std::array<Quadrant, 4> quadrants_;  // in reading order
};

}  // namespace qvl::cal::grid
