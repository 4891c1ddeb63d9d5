/*
 * Rasterises by scanlines: an edge adds one crossing for each pixel row that it spans, and the
 * crossings, sorted by row and then column, pair up into the runs to set.
 */
#include "platform/image/polygon.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/image/plane.h"

namespace qvl::image {
namespace {

// The first of the pixels 0..size that does not lie before the coordinate.
int64_t FirstPixelFrom(double coordinate, int64_t size) {
  return static_cast<int64_t>(std::clamp(std::ceil(coordinate), 0.0, static_cast<double>(size)));
}

}  // namespace

void DrawPolygonMask(std::span<const Vertex> polygon, const core::ImageBufferInfo& mask) {
  const auto out = Writing(mask);
  std::vector<std::pair<int64_t, int64_t>> crossings;  // row and column
  for (size_t i = 0; i < polygon.size(); ++i) {
    const auto [top, bottom] = std::minmax(polygon[i], polygon[(i + 1) % polygon.size()],
                                           [](Vertex a, Vertex b) { return a.y < b.y; });
    // Leaving out the bottom end gives every row an even number of crossings, which the pairing
    // below needs. An edge from y = 1.2 to 4 covers rows 2 and 3; a horizontal edge covers none,
    // so the division never meets a zero height.
    for (int64_t y = FirstPixelFrom(top.y, out.height); y < FirstPixelFrom(bottom.y, out.height); ++y) {
      const double along = (static_cast<double>(y) - top.y) / (bottom.y - top.y);
      // Clamping to the width leaves a run beyond either side empty.
      crossings.emplace_back(y, FirstPixelFrom(top.x + along * (bottom.x - top.x), out.width));
    }
  }
  std::sort(crossings.begin(), crossings.end());

  for (int64_t y = 0; y < out.height; ++y)
    std::fill_n(out[y], out.width, 0);
  for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
    uint8_t* row = out[crossings[i].first];
    std::fill(row + crossings[i].second, row + crossings[i + 1].second, SetValue(mask));
  }
}

}  // namespace qvl::image
