/*
 * Copies an image once and answers from that copy, so later drawing on the image changes nothing
 * here. The constructor keeps the raw pixels and, row by row, a list of those that are not 0.
 * Bounds and the distances walk that list, while IsMarked and ToText look at the pixels.
 */
#include "support/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvl::test {
namespace {

double DistanceToNearest(std::span<const Picture::Mark> points, Picture::Mark from) {
  double square = std::numeric_limits<double>::infinity();
  for (const auto& [x, y] : points)
    square = std::min(square, (x - from.x) * (x - from.x) + (y - from.y) * (y - from.y));
  return std::sqrt(square);
}

}  // namespace

Picture::Picture(QVL_ID image) {
  QbufDescribe(image, &shape_);
  pixels_.resize(shape_.width * shape_.height);
  QbufRead(image, pixels_.data());
  for (int64_t y = 0; y < shape_.height; ++y) {
    for (int64_t x = 0; x < shape_.width; ++x) {
      if (pixels_[y * shape_.width + x] != 0)
        marks_.push_back({static_cast<double>(x), static_cast<double>(y)});
    }
  }
}

Picture::Box Picture::Bounds() const {
  // Without marks this inverted box is the answer: a 64 by 48 image gives {64, 48, -1, -1}.
  Box box = {shape_.width, shape_.height, -1, -1};
  for (const Mark& mark : marks_) {
    const int64_t x = std::lround(mark.x), y = std::lround(mark.y);
    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  }
  return box;
}

bool Picture::IsMarked(double x, double y) const {
  // Pixel 3 covers 2.5 up to, but not including, 3.5. The range is checked on doubles before the
  // cast, so a NaN or a huge coordinate gives false.
  const double column = std::floor(x + 0.5), row = std::floor(y + 0.5);
  const auto width = static_cast<double>(shape_.width), height = static_cast<double>(shape_.height);
  return column >= 0 && column < width && row >= 0 && row < height &&
         pixels_[static_cast<size_t>(row * width + column)] != 0;
}

double Picture::DistanceTo(double x, double y) const { return DistanceToNearest(marks_, {x, y}); }

// 0 without marks, and infinite when there are marks but no points.
double Picture::FurthestFrom(std::span<const Mark> points) const {
  double furthest = 0;
  for (const Mark& mark : marks_)
    furthest = std::max(furthest, DistanceToNearest(points, mark));
  return furthest;
}

std::string Picture::ToText() const {
  std::string text;
  for (int64_t index = 0; index < std::ssize(pixels_); ++index) {
    text += pixels_[index] != 0 ? '#' : '.';
    if ((index + 1) % shape_.width == 0)
      text += '\n';
  }
  return text;
}

}  // namespace qvl::test
