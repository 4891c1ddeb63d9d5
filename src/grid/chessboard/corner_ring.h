#pragma once

#include <cstdint>
#include <optional>

#include "foundation/table2d.h"
#include "grid/chessboard/corner_window.h"
#include "grid/chessboard/work_image.h"
#include "numeric/scalar.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// The grey levels I and gradients g on a weighted ring around the estimate of a corner, resampled so that the
// estimate lies on a pixel. Below, p is a position relative to it.
class CornerRing {
 public:
  explicit CornerRing(const core::ImageBufferInfo& image) : image_(image) {}

  // Sets the ring's outer radius, in lattice steps, within a window of odd width and height. `smoothing` is a
  // level of image::Smooth.
  void Shape(const core::Rectangle& window, const InverseAxes& toLattice, double radius, int smoothing);

  void Resample(Point2d centre);

  // Two ways to find the step s from the centre to the corner; each gives nothing for a singular system.
  //
  // Around a crisp corner every gradient is at right angles to the way to the corner: g(p) . (p - s) = 0.
  std::optional<Point2d> CornerNewtonStep() const;
  // Around any corner, however blurred, a half turn changes nothing: I(s + p) = I(s - p).
  std::optional<Point2d> SymmetryStep() const;

  // How badly the centre meets these two conditions: each is 0 at best, and about a half in noise.
  double RadialShare() const;  // of the gradients' energy
  double Asymmetry() const;    // the share of the variance of I that a half turn reverses

 private:
  struct Sample {
    float x, y;
    float grey;
    float gradientX, gradientY;
  };

  void BuildRefinementWeights(const core::Rectangle& window, const InverseAxes& toLattice, double radius);
  void ClearGradientsOutsideImage(Point2d shift);
  Sample SampleAt(int64_t x, int64_t y) const;

  // Calls visit(weight, sample), or visit(weight, sample, the opposite sample), for the ring within the
  // image.
  template <typename Visit>
  void ForEachSample(const Visit& visit) const;
  template <typename Visit>
  void ForEachOppositePair(const Visit& visit) const;

  const core::ImageBufferInfo& image_;
  Table2D<float> weights_;
  int64_t centreX_ = 0;  // the pixel of the window on which the estimate lies
  int64_t centreY_ = 0;
  int smoothing_ = 0;
  WorkImage unsmoothed_{core::SampleType::UInt8};
  WorkImage window_{core::SampleType::UInt8};
  WorkImage columnGradient_{core::SampleType::Int16};
  WorkImage rowGradient_{core::SampleType::Int16};
  IndexRange columns_;  // the part of the window whose gradients come from inside the image
  IndexRange rows_;
};

}  // namespace qvl::cal::grid
