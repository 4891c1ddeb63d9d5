// Ways to tell a grid's dots from the other blobs of a binary image. Each starts from all of its blobs.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/bindings/blob_analysis.h"
#include "grid/dots/grid_dot.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// Pixels. Anything smaller is noise.
constexpr double kMinimumBlobSize = 6;

// Includes every blob of at least that size.
void FindBlobs(const core::ImageBufferInfo& binary, BlobAnalysis& blobs);

// For one feature after another, these find the `target` blobs that agree best and exclude those that lie far
// from them. They stop when `target` blobs or fewer are left, and return whether it is exactly that many.
//
// Around its grey-level steps the first redraws the binary image with the blobs that are left, of the
// foreground's kind, on a background of the other; the second leaves the image alone.
bool SelectGridBlobs(const core::ImageBufferInfo& binary, const core::ImageBufferInfo& grey,
                     blob::Foreground foreground, int64_t target, BlobAnalysis& blobs);
bool SelectGridBlobsBinaryOnly(const core::ImageBufferInfo& binary, int64_t target, BlobAnalysis& blobs);

// Excludes only the blobs that cannot be one of `target` dots, whatever the others look like, and returns the
// rest.
std::vector<GridDot> SelectPossibleDots(const core::ImageBufferInfo& binary, int64_t target,
                                        BlobAnalysis& blobs);

void KeepOnlyDots(const DotLattice& lattice, BlobAnalysis& blobs);

}  // namespace qvl::cal::grid
