#pragma once

#include <qvl/qvl.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvl::test {

// A copy of a one-band, 8-bit image, for asking where something was drawn. A mark is a pixel that is not 0.
class Picture {
 public:
  struct Mark {
    double x, y;
  };
  struct Box {
    int64_t left, top, right, bottom;  // inclusive
    friend bool operator==(const Box&, const Box&) = default;
  };

  explicit Picture(QVL_ID image);

  const std::vector<Mark>& marks() const { return marks_; }
  Box Bounds() const;  // of the marks

  // False outside the image.
  bool IsMarked(double x, double y) const;

  // To the nearest mark; infinite without one.
  double DistanceTo(double x, double y) const;

  // How far the mark lies that is furthest from all of the points.
  double FurthestFrom(std::span<const Mark> points) const;

  // One line for each row, with '#' for a mark and '.' for the rest.
  std::string ToText() const;

  friend bool operator==(const Picture& a, const Picture& b) { return a.pixels_ == b.pixels_; }

 private:
  QbufShape shape_{};
  std::vector<uint8_t> pixels_;
  std::vector<Mark> marks_;
};

}  // namespace qvl::test
