#include "grid/chessboard/corner_refiner.h"

#include <algorithm>
#include <array>
#include <cmath>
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

struct CornerEquations {
  float xx = 0, xy = 0, yy = 0;  // the matrix
  float x = 0, y = 0;            // the right-hand side

  void Add(float weight, float gradientX, float gradientY, float offsetX, float offsetY) {
    const float along = gradientX * offsetX + gradientY * offsetY;
    xx += weight * gradientX * gradientX;
    xy += weight * gradientX * gradientY;
    yy += weight * gradientY * gradientY;
    x += weight * gradientX * along;
    y += weight * gradientY * along;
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

CornerRefinementResult CornerRefiner::RefineCorner(Point2d start, const CornerAxes& axes) {
  return RefineWithin(kOuterRadius, start, axes);
}

CornerRefinementResult CornerRefiner::RefineWithin(double radius, Point2d start, const CornerAxes& axes) {
  const auto clipped = ClipCornerWindow(image_, start, axes, radius, kMargin);
  if (!clipped)
    return {RefinementStatus::NearBorder};
  const auto toLattice = InvertAxisPair(axes);
  if (!toLattice)
    return {RefinementStatus::DegenerateAxes};
  const core::Rectangle window = CentreWindowOnCorner(*clipped, start);
  BuildRefinementWeights(window, *toLattice, radius);
  return Iterate(start, window);
}

// One step that is no shorter than the best so far, or that leaves the window, is forgiven; two in a row are
// not.
CornerRefinementResult CornerRefiner::Iterate(Point2d start, const core::Rectangle& window) {
  Point2d position = start;
  Point2d best = start;
  double shortestStep = std::numeric_limits<double>::max();
  int stalls = 0;
  int stepsOutside = 0;
  for (int i = 0; i < kMostSteps; ++i) {
    const auto step = CornerNewtonStep(position);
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

std::optional<Point2d> CornerRefiner::CornerNewtonStep(Point2d position) {
  const int64_t width = weights_.Columns();
  const int64_t height = weights_.Rows();
  const Point2d shift = Point2d{static_cast<double>(width / 2), static_cast<double>(height / 2)} - position;

  const core::ImageBufferInfo& window = window_.Resize(width, height);
  const core::ImageBufferInfo& gradientX = columnGradient_.Resize(width, height);
  const core::ImageBufferInfo& gradientY = rowGradient_.Resize(width, height);
  image::Translate(image_, window, shift.x, shift.y);
  image::Correlate(window, gradientX, kColumnDerivative);
  image::Correlate(window, gradientY, kRowDerivative);

  const IndexRange columns = GradientsInsideImage(shift.x, width, image_.width);
  const IndexRange rows = GradientsInsideImage(shift.y, height, image_.height);
  CornerEquations equations;
  for (int64_t y = rows.start; y < rows.start + rows.length; ++y) {
    for (int64_t x = columns.start; x < columns.start + columns.length; ++x) {
      if (const float weight = weights_[y][x]; weight > 0) {
        equations.Add(weight, gradientX.Row<int16_t>(y)[x], gradientY.Row<int16_t>(y)[x],
                      static_cast<float>(x - width / 2), static_cast<float>(y - height / 2));
      }
    }
  }
  return equations.Solve();
}

}  // namespace qvl::cal::grid
