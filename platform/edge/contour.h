#pragma once

#include <vector>

namespace qvl::edge {

struct EdgePoint {
  double x, y;
  float gradientX, gradientY;  // grey levels per pixel
};

// A closed chain: the last point leads back to the first.
using Contour = std::vector<EdgePoint>;

}  // namespace qvl::edge
