#pragma once

#include <vector>

namespace qvl::edge {

struct EdgePoint {
  double x, y;
  float gradientX, gradientY;  // grey levels per pixel
};

// A closed chain, or an arc whose ends lie at the image's border.
using Contour = std::vector<EdgePoint>;

}  // namespace qvl::edge
