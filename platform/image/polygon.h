// Masks in the shape of a polygon.
#pragma once

#include <span>

#include "platform/core/buffer.h"

namespace qvl::image {

struct Vertex {
  double x = 0;
  double y = 0;
};

// Sets the pixels of a binary or 8-bit image whose centres lie inside the closed polygon, by the even-odd
// rule, and clears the others. The vertices are finite, and may lie outside the image.
QVL_API void DrawPolygonMask(std::span<const Vertex> polygon, const core::ImageBufferInfo& mask);

}  // namespace qvl::image
