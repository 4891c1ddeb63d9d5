// Within the core: rasterisation, in the pixels of one image.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "platform/core/buffer.h"
#include "platform/core/graphics/settings.h"

namespace qvl::graphics {

struct Position {
  // A point that could not be converted is DBL_MAX.
  bool IsUsable() const {
    constexpr double kFailed = std::numeric_limits<double>::max();
    return std::abs(x) < kFailed && std::abs(y) < kFailed;
  }

  double x = 0;
  double y = 0;
};

struct Segment {
  Position start;
  Position end;
};

// The centre of the pixel that a coordinate lies in.
inline double Snap(double coordinate) { return std::floor(coordinate + 0.5); }

// Paints in one colour. Positions may lie anywhere, and those that are not usable paint nothing.
class Canvas {
 public:
  Canvas(const core::ImageBufferInfo& image, const Color& color);

  // Dots and lines are drawn with a pen of this many pixels, whose top-left one follows the path.
  void SetPen(double width, double height);

  void Dot(Position at);
  void Line(Segment line);

  // A line as one piece of a curve. It takes the pixel nearest to it in every column (or row) that it
  // touches, and so joins its neighbours without a knot.
  void Piece(Segment piece);

  void FillRectangle(Position corner, Position opposite);

  // The pixels whose centres lie inside by the even-odd rule. The edges may come in any order.
  void FillPolygon(std::span<const Segment> edges);

  void FloodFill(Position seed);

 private:
  void FillRun(int64_t y, int64_t first, int64_t last);

  core::ImageBufferInfo image_;
  Color color_;
  Position penReach_;  // from the pen's first pixel to its last
};

}  // namespace qvl::graphics
