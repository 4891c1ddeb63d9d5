#pragma once

#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/corner_ring.h"
#include "grid/chessboard/corner_window.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

enum class RefinementStatus {
  Converged = 0,
  NearBorder = 1,
  DegenerateAxes = 2,
  Singular = 3,
  NoConvergence = 4,
  LeftWindow = 5,
};

struct CornerRefinementResult {
  RefinementStatus status;
  Point2d position = kMissingPoint;  // unless it converged
  bool disturbed = false;  // a shadow or an object lies across the corner, and may have displaced it
};

// Moves a chessboard corner to its sub-pixel position, by steps on a ring that follows the estimate.
//
// The directions of the gradients come first, since uneven light hardly affects them. They fail when the blur
// is not small against the ring, or when glare has parted the dark squares; the corner's symmetry then takes
// over.
//
// A refiner keeps its work buffers, and serves one thread at a time.
class CornerRefiner {
 public:
  explicit CornerRefiner(const core::ImageBufferInfo& image) : image_(image), ring_(image) {}

  CornerRefinementResult RefineCorner(Point2d start, const CornerAxes& axes);

 private:
  struct Method {
    std::optional<Point2d> (CornerRing::*step)() const;
    double radius;  // lattice steps
    int smoothing;
  };

  static Method BySymmetry(const CornerAxes& axes);

  // After convergence both leave the ring on the result.
  CornerRefinementResult Refine(const Method& method, Point2d start, const CornerAxes& axes);
  CornerRefinementResult Iterate(const Method& method, Point2d start, const core::Rectangle& window);

  const core::ImageBufferInfo& image_;
  CornerRing ring_;
};

}  // namespace qvl::cal::grid
