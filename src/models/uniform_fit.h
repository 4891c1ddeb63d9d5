#pragma once

#include <optional>
#include <span>

#include "foundation/point.h"
#include "numeric/planar_transform.h"

namespace qvl::cal {

// Fits world = offset + [c s; -s c] diag(scaleX, scaleY) pixel, with positive scales. Collinear pixels get
// one scale for both axes. There is no fit when the points coincide, or when the world is a mirror image.
std::optional<PlanarTransformPair> FitUniformTransform(std::span<const Point2d> pixels,
                                                       std::span<const Point2d> world);

}  // namespace qvl::cal
