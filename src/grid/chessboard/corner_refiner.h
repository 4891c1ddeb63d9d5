#pragma once

#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/corner_window.h"
#include "grid/chessboard/work_image.h"
#include "numeric/scalar.h"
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
};

// Moves a chessboard corner to its sub-pixel position q.
//
// At a pixel p near a corner the gradient g is either zero or at right angles to p - q. Minimising the
// weighted sum of (g . (p - q))^2 over a ring around the estimate gives (sum w g g^T) q = sum w g g^T p. The
// ring is then resampled around the new estimate, until the steps become negligible.
//
// A refiner keeps its work buffers, and serves one thread at a time.
class CornerRefiner {
 public:
  explicit CornerRefiner(const core::ImageBufferInfo& image) : image_(image) {}

  CornerRefinementResult RefineCorner(Point2d start, const CornerAxes& axes);

 private:
  // A pixel of the resampled window, at (x, y) from its centre.
  struct Sample {
    float x, y, grey, gradientX, gradientY;

    float RadialGradient() const { return gradientX * x + gradientY * y; }  // times the radius
  };

  // From the centre of the resampled window towards the corner; nothing when the equations are singular.
  using Step = std::optional<Point2d> (CornerRefiner::*)() const;
  std::optional<Point2d> CornerNewtonStep() const;
  std::optional<Point2d> SymmetryStep() const;

  CornerRefinementResult Refine(Step takeStep, double radius, Point2d start, const CornerAxes& axes);
  CornerRefinementResult Iterate(Step takeStep, Point2d start, const core::Rectangle& window);
  void BuildRefinementWeights(const core::Rectangle& window, const InverseAxes& toLattice, double radius);
  void Resample(Point2d centre);
  double RadialShare() const;
  double Asymmetry() const;
  Sample SampleAt(int64_t x, int64_t y) const;

  template <typename Visit>
  void ForEachRingPixel(const Visit& visit) const;

  const core::ImageBufferInfo& image_;
  WorkImage window_{core::SampleType::UInt8};
  WorkImage columnGradient_{core::SampleType::Int16};
  WorkImage rowGradient_{core::SampleType::Int16};
  WorkImage sharpWindow_{core::SampleType::UInt8};
  int smoothing_ = 0;
  Table2D<float> weights_;
  IndexRange columns_;  // the part of the window whose gradients are sound
  IndexRange rows_;
};

}  // namespace qvl::cal::grid
