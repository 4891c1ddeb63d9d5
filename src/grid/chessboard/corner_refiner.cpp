#include "grid/chessboard/corner_refiner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "numeric/scalar.h"
#include "platform/image/filter.h"

namespace qvl::cal::grid {
namespace {

// The ring, in lattice steps. Its middle is left out because the gradients there are ambiguous.
constexpr double kInnerRadius = 0.05;
constexpr double kOuterRadius = 0.25;

constexpr int64_t kMargin = 4;  // three pixels, and one for the gradient
constexpr int kMostSteps = 10;
constexpr double kNegligibleStep = 1.0 / 64;  // pixels
constexpr double kLargestFinalStep = 1;

constexpr image::Kernel3x3 kColumnDerivative = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
constexpr image::Kernel3x3 kRowDerivative = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
constexpr float kDerivativeGain = 8;  // what both answer to one grey level per pixel

// r exp(-r^2), for r^2 from 0 to 1.
const auto& RadialWeightTable() {
  static const auto table = [] {
    std::array<float, 1024> weights = {};
    for (size_t i = 0; i < weights.size(); ++i) {
      const double radius2 = static_cast<double>(i) / (weights.size() - 1);
      weights[i] = static_cast<float>(std::sqrt(radius2) * std::exp(-radius2));
    }
    return weights;
  }();
  return table;
}

// Along one axis, the pixels of a resampled window whose gradients come from inside both it and the image.
IndexRange GradientsInsideImage(double shift, int64_t windowSize, int64_t imageSize) {
  const auto pixel = [windowSize](double position) {
    return static_cast<int64_t>(std::clamp(position, 1.0, static_cast<double>(windowSize - 1)));
  };
  const int64_t begin = pixel(std::ceil(shift) + 1);
  return {begin, pixel(std::floor(shift) + static_cast<double>(imageSize - 1)) - begin};
}

// The step s that minimises the weighted sum of (slope . s - target)^2.
struct CornerEquations {
  float xx = 0, xy = 0, yy = 0;  // the matrix
  float x = 0, y = 0;            // the right-hand side

  void Add(float weight, float slopeX, float slopeY, float target) {
    xx += weight * slopeX * slopeX;
    xy += weight * slopeX * slopeY;
    yy += weight * slopeY * slopeY;
    x += weight * slopeX * target;
    y += weight * slopeY * target;
  }

  std::optional<Point2d> Solve() const {
    constexpr float kDistinct = 1.00001F;
    if (!(xx * yy > kDistinct * xy * xy || xy * xy > kDistinct * xx * yy))
      return std::nullopt;
    const float determinant = xx * yy - xy * xy;
    return Point2d{(x * yy - y * xy) / determinant, (y * xx - x * xy) / determinant};
  }
};

bool Covers(const core::Rectangle& window, Point2d point) {
  return point.x >= static_cast<double>(window.x) &&
         point.x <= static_cast<double>(window.x + window.width - 1) &&
         point.y >= static_cast<double>(window.y) &&
         point.y <= static_cast<double>(window.y + window.height - 1);
}

}  // namespace

static double E(const char* n, double d) { return getenv(n) ? atof(getenv(n)) : d; }
CornerRefinementResult CornerRefiner::RefineCorner(Point2d start, const CornerAxes& axes) {
  static const double soft = E("SOFT", 0.1), px = E("PX", 6), lo = E("LO", .3), hi = E("HI", .5);
  const CornerRefinementResult crisp = Refine(&CornerRefiner::CornerNewtonStep, kOuterRadius, start, axes);
  if (crisp.status == RefinementStatus::NearBorder || crisp.status == RefinementStatus::DegenerateAxes) return crisp;
  const double share = crisp.status == RefinementStatus::Converged ? RadialShare() : 1;
  static const double ca = E("CA", .01);
  if (share < soft && Asymmetry() < ca)
    return crisp;
  static const double sm = E("SM", 2), asym = E("ASYM", .04), ok = E("OK", .15);
  const double side = std::abs(Cross(axes.column, axes.row)) / std::max(Length(axes.column), Length(axes.row));
  smoothing_ = std::min(side * sm, 100.);
  auto r = Refine(&CornerRefiner::SymmetryStep, std::clamp(px / side, lo, hi), share < ok && getenv("FROM") ? crisp.position : start, axes);
  smoothing_ = 0;
  const double a = r.status == RefinementStatus::Converged ? Asymmetry() : 1;
  if (getenv("SHOW")) printf("%.2f/%.3f ", share, a);
  if (a < asym) return r;
  return share < ok ? crisp : CornerRefinementResult{RefinementStatus::NoConvergence};
}

CornerRefinementResult CornerRefiner::Refine(Step step, double radius, Point2d start, const CornerAxes& axes) {
  const auto clipped = ClipCornerWindow(image_, start, axes, radius, kMargin);
  if (!clipped)
    return {RefinementStatus::NearBorder};
  const auto toLattice = InvertAxisPair(axes);
  if (!toLattice)
    return {RefinementStatus::DegenerateAxes};
  const core::Rectangle window = CentreWindowOnCorner(*clipped, start);
  BuildRefinementWeights(window, *toLattice, radius);
  return Iterate(step, start, window);
}

// One step that is no shorter than the best so far, or that leaves the window, is forgiven; two in a row are
// not.
CornerRefinementResult CornerRefiner::Iterate(Step takeStep, Point2d start, const core::Rectangle& window) {
  Point2d position = start;
  Point2d best = start;
  double shortestStep = std::numeric_limits<double>::max();
  int stalls = 0;
  int stepsOutside = 0;
  for (int i = 0; i < kMostSteps; ++i) {
    Resample(position);
    const auto step = (this->*takeStep)();
    if (!step)
      return {RefinementStatus::Singular};
    position += *step;
    if (Length(*step) < shortestStep) {
      shortestStep = Length(*step);
      best = position;
      stalls = 0;
    } else {
      ++stalls;
    }
    if (shortestStep < kNegligibleStep || stalls > 1)
      break;
    stepsOutside = Covers(window, position) ? 0 : stepsOutside + 1;
    if (stepsOutside > 1)
      return {RefinementStatus::LeftWindow};
  }
  if (shortestStep > kLargestFinalStep)
    return {RefinementStatus::NoConvergence};
  return {RefinementStatus::Converged, best};
}

void CornerRefiner::BuildRefinementWeights(const core::Rectangle& window, const InverseAxes& toLattice,
                                           double radius) {
  const auto& profile = RadialWeightTable();
  const double indexScale = static_cast<double>(profile.size() - 1) / Square(radius);
  weights_.Resize(window.height, window.width);
  for (int64_t y = 0; y < window.height; ++y) {
    for (int64_t x = 0; x < window.width; ++x) {
      const Point2d offset = {static_cast<double>(x - window.width / 2),
                              static_cast<double>(y - window.height / 2)};
      const double radius2 = SquaredLength(toLattice(offset));
      const bool inRing = radius2 >= Square(kInnerRadius) && radius2 <= Square(radius);
      weights_[y][x] =
          inRing ? static_cast<float>(profile[static_cast<size_t>(radius2 * indexScale)] / Length(offset))
                 : 0;
    }
  }
}

void CornerRefiner::Resample(Point2d centre) {
  const int64_t width = weights_.Columns();
  const int64_t height = weights_.Rows();
  const Point2d shift = Point2d{static_cast<double>(width / 2), static_cast<double>(height / 2)} - centre;
  const core::ImageBufferInfo& window = window_.Resize(width, height);
  if (smoothing_ > 0) {
    const core::ImageBufferInfo& sharp = sharpWindow_.Resize(width, height);
    image::Translate(image_, sharp, shift.x, shift.y);
    image::Smooth(sharp, window, smoothing_);
  } else {
    image::Translate(image_, window, shift.x, shift.y);
  }
  image::Correlate(window, columnGradient_.Resize(width, height), kColumnDerivative);
  image::Correlate(window, rowGradient_.Resize(width, height), kRowDerivative);
  columns_ = GradientsInsideImage(shift.x, width, image_.width);
  rows_ = GradientsInsideImage(shift.y, height, image_.height);
}

template <typename Visit>
void CornerRefiner::ForEachRingPixel(const Visit& visit) const {
  for (int64_t y = rows_.start; y < rows_.start + rows_.length; ++y) {
    for (int64_t x = columns_.start; x < columns_.start + columns_.length; ++x) {
      if (const float weight = weights_[y][x]; weight > 0)
        visit(x, y, weight);
    }
  }
}

CornerRefiner::Sample CornerRefiner::SampleAt(int64_t x, int64_t y) const {
  return {static_cast<float>(x - weights_.Columns() / 2), static_cast<float>(y - weights_.Rows() / 2),
          static_cast<float>(window_->Row<uint8_t>(y)[x]), static_cast<float>(columnGradient_->Row<int16_t>(y)[x]),
          static_cast<float>(rowGradient_->Row<int16_t>(y)[x])};
}

std::optional<Point2d> CornerRefiner::CornerNewtonStep() const {
  CornerEquations equations;
  ForEachRingPixel([&](int64_t x, int64_t y, float weight) {
    const Sample pixel = SampleAt(x, y);
    equations.Add(weight, pixel.gradientX, pixel.gradientY, pixel.RadialGradient());
  });
  return equations.Solve();
}

double CornerRefiner::RadialShare() const {
  double radial = 0;
  double whole = 0;
  ForEachRingPixel([&](int64_t x, int64_t y, float weight) {
    const Sample pixel = SampleAt(x, y);
    radial += weight * Square(pixel.RadialGradient());
    whole += weight * SquaredLength(Point2d{pixel.gradientX, pixel.gradientY}) * SquaredLength(Point2d{pixel.x, pixel.y});
  });
  return radial / whole;
}

double CornerRefiner::Asymmetry() const {
  double w = 0, s = 0, ss = 0, d = 0;
  ForEachRingPixel([&](int64_t x, int64_t y, float weight) {
    const double grey = SampleAt(x, y).grey;
    w += weight; s += weight * grey; ss += weight * grey * grey;
    d += weight * Square(grey - SampleAt(weights_.Columns() - 1 - x, weights_.Rows() - 1 - y).grey) / 4;
  });
  return d / (ss - s * s / w);
}

std::optional<Point2d> CornerRefiner::SymmetryStep() const {
  const auto holds = [](IndexRange range, int64_t i) { return i >= range.start && i < range.start + range.length; };
  CornerEquations equations;
  ForEachRingPixel([&](int64_t x, int64_t y, float weight) {
    const int64_t mirrorX = weights_.Columns() - 1 - x;
    const int64_t mirrorY = weights_.Rows() - 1 - y;
    if (!holds(columns_, mirrorX) || !holds(rows_, mirrorY))
      return;
    const Sample pixel = SampleAt(x, y);
    const Sample mirror = SampleAt(mirrorX, mirrorY);
    equations.Add(weight, pixel.gradientX - mirror.gradientX, pixel.gradientY - mirror.gradientY,
                  kDerivativeGain * (mirror.grey - pixel.grey));
  });
  return equations.Solve();
}

}  // namespace qvl::cal::grid
