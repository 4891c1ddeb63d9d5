#include "grid/chessboard/corner_refiner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvl::cal::grid {
namespace {

using enum RefinementStatus;

constexpr double kOuterRadius = 0.25;  // lattice steps
constexpr int64_t kMargin = 4;         // three pixels, and one for the gradient
constexpr int kMostSteps = 10;
constexpr double kNegligibleStep = 1.0 / 64;  // pixels
constexpr double kLargestFinalStep = 1;

// The radial share is about 0.05 where the ring is eight times as wide as the blur, and 0.3 where the blur
// fills it.
constexpr double kCrispRadialShare = 0.1;
constexpr double kUsableRadialShare = 0.2;

// The asymmetry is below 0.005 on a clean corner, 0.02 under a steep slope of light, and above 0.1 beside a
// corner.
constexpr double kCleanAsymmetry = 0.01;
constexpr double kUsableAsymmetry = 0.04;

bool Covers(const core::Rectangle& window, Point2d point) {
  const auto within = [](double position, int64_t first, int64_t count) {
    return position >= static_cast<double>(first) && position <= static_cast<double>(first + count - 1);
  };
  return within(point.x, window.x, window.width) && within(point.y, window.y, window.height);
}

}  // namespace

CornerRefinementResult CornerRefiner::RefineCorner(Point2d start, const CornerAxes& axes) {
  const CornerRefinementResult first = Refine({&CornerRing::CornerNewtonStep, kOuterRadius, 0}, start, axes);
  if (first.status == NearBorder || first.status == DegenerateAxes)
    return first;
  const double radialShare = first.status == Converged ? ring_.RadialShare() : 1;
  if (radialShare < kCrispRadialShare && ring_.Asymmetry() < kCleanAsymmetry)
    return first;

  const bool firstIsUsable = radialShare < kUsableRadialShare;
  const CornerRefinementResult second =
      Refine(BySymmetry(axes), firstIsUsable ? first.position : start, axes);
  if (second.status == Converged && ring_.Asymmetry() < kUsableAsymmetry)
    return second;
  if (firstIsUsable)
    return {Converged, first.position, true};
  return {first.status == Converged ? NoConvergence : first.status};
}

// Small squares need a wider ring, to have enough pixels in it. Large ones can afford to smooth their noise
// away.
CornerRefiner::Method CornerRefiner::BySymmetry(const CornerAxes& axes) {
  constexpr double kWantedPixels = 6;
  constexpr double kNarrowest = 0.3;
  constexpr double kWidest = 0.5;
  constexpr double kSmoothingPerPixel = 2;  // a standard deviation of a twentieth of the square
  constexpr double kMostSmoothing = 100;
  const double squareWidth = SquareWidth(axes);
  return {&CornerRing::SymmetryStep, std::clamp(kWantedPixels / squareWidth, kNarrowest, kWidest),
          static_cast<int>(std::min(kSmoothingPerPixel * squareWidth, kMostSmoothing))};
}

CornerRefinementResult CornerRefiner::Refine(const Method& method, Point2d start, const CornerAxes& axes) {
  const auto clipped = ClipCornerWindow(image_, start, axes, method.radius, kMargin);
  if (!clipped)
    return {NearBorder};
  const auto toLattice = InvertAxisPair(axes);
  if (!toLattice)
    return {DegenerateAxes};
  const core::Rectangle window = CentreWindowOnCorner(*clipped, start);
  ring_.Shape(window, *toLattice, method.radius, method.smoothing);
  return Iterate(method, start, window);
}

// One step that is no shorter than the best so far, or that leaves the window, is forgiven; two in a row are
// not.
CornerRefinementResult CornerRefiner::Iterate(const Method& method, Point2d start,
                                              const core::Rectangle& window) {
  Point2d position = start;
  Point2d best = start;
  double shortestStep = std::numeric_limits<double>::max();
  int stalls = 0;
  int stepsOutside = 0;
  for (int i = 0; i < kMostSteps; ++i) {
    ring_.Resample(position);
    const std::optional<Point2d> step = (ring_.*method.step)();
    if (!step)
      return {Singular};
    position += *step;
    if (Length(*step) < kNegligibleStep)
      return {Converged, position};
    if (Length(*step) < shortestStep) {
      shortestStep = Length(*step);
      best = position;
      stalls = 0;
    } else if (++stalls > 1) {
      break;
    }
    stepsOutside = Covers(window, position) ? 0 : stepsOutside + 1;
    if (stepsOutside > 1)
      return {LeftWindow};
  }
  if (shortestStep > kLargestFinalStep)
    return {NoConvergence};
  ring_.Resample(best);
  return {Converged, best};
}

}  // namespace qvl::cal::grid
