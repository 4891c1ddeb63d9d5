#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/bindings/blob_analysis.h"
#include "grid/dots/grid_dot.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Both give one centre per dot, in the dots' order, or fail as a whole. `blobs` holds these dots and nothing
// else. `mask` is a binary image as large as the grey one, and is overwritten.

// The centres of the ellipses that fit the dots' contours. Fails unless every dot has a contour that fits
// well.
std::optional<std::vector<Point2d>> RefineCentresByEdges(const core::ImageBufferInfo& mask,
                                                         const core::ImageBufferInfo& grey,
                                                         const BlobAnalysis& blobs,
                                                         std::span<const GridDot> dots);

// The points nearest, in least squares, to the lines through each dot's pixels along their gradients,
// allowing for foreshortening. It suits any symmetric shape, and fails for a dot of fewer than five runs or
// without contrast.
std::optional<std::vector<Point2d>> RefineCentresByGradients(const core::ImageBufferInfo& mask,
                                                             const core::ImageBufferInfo& grey,
                                                             const BlobAnalysis& blobs,
                                                             std::span<const GridDot> dots);

}  // namespace qvl::cal::grid
