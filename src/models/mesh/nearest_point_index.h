#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal {

// Finds the nearest of a set of finite points. It is a k-d tree without nodes: the middle entry of a range
// parts it, by x and by y in turn.
class NearestPointIndex {
 public:
  NearestPointIndex() = default;
  explicit NearestPointIndex(std::span<const Point2d> points);

  // An index into the points, which must not be empty.
  int64_t FindNearest(Point2d query) const;

 private:
  struct Entry {
    Point2d point;
    int64_t index;
  };
  struct Best {
    double squaredDistance;
    int64_t index;
  };

  static void Arrange(std::span<Entry> entries, bool byX);
  static void Search(std::span<const Entry> entries, bool byX, Point2d query, Best& best);

  std::vector<Entry> entries_;
};

}  // namespace qvl::cal
