#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "foundation/point.h"

namespace qvl::cal::grid {

// A growing set of pixel positions, in which a search takes no longer as it grows.
class CentreIndex {
 public:
  void Add(Point2d centre);

  // The nearest centre that is less than `radius` away, numbered in the order of adding. Of equally near
  // ones, the first added.
  std::optional<size_t> Nearest(Point2d point, double radius) const;

 private:
  std::vector<Point2d> centres_;
  std::unordered_multimap<int64_t, size_t> cells_;
};

}  // namespace qvl::cal::grid
