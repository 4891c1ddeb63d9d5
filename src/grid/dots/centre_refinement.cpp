#include "grid/dots/centre_refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "foundation/bindings/edge_binding.h"
#include "grid/common/bucket_grid.h"
#include "platform/core/buffer_copy.h"

namespace qvl::cal::grid {
namespace {

// Pixels around a blob that still belong to its edge.
constexpr int64_t kMaskMargin = 2;

constexpr double kShortestContour = 6;
constexpr double kLeastFitQuality = 0.7;
constexpr int64_t kLeastContrastPercent = 20;

// The squared distance between a contour's centre and its blob's, per pixel of the major axis, and at least.
constexpr double kSquaredOffsetPerSize = 0.2;
constexpr double kLeastSquaredOffset = 1;

constexpr size_t kFewestRuns = 5;

struct MeasuredCentre {
  Point2d position;
  double squaredOffset = std::numeric_limits<double>::infinity();  // from its dot's centre, at most
};

// Gives each centre, in turn, to the nearest dot that has none yet. That dot must lie within the centre's
// offset, which is compared squared, as it is given.
std::optional<std::vector<Point2d>> MatchToDots(std::span<const MeasuredCentre> centres,
                                                std::span<const GridDot> dots,
                                                const core::ImageBufferInfo& grey) {
  const BucketGrid buckets(CentresOf(dots));
  const auto anywhere = static_cast<double>(grey.width + grey.height);
  std::vector<Point2d> matched(dots.size(), kMissingPoint);
  for (const MeasuredCentre& centre : centres) {
    const auto dot =
        buckets.Nearest(centre.position, anywhere, [&](int64_t i) { return !IsPresent(matched[i]); });
    if (!dot || SquaredLength(dots[*dot].centre - centre.position) > centre.squaredOffset)
      return std::nullopt;
    matched[*dot] = centre.position;
  }
  return matched;
}

// The contours within the zero pixels of a mask, strongest first.
class Contours {
 public:
  Contours(const core::ImageBufferInfo& mask, const core::ImageBufferInfo& grey) {
    const Holder<edge::Context> context(module_.QedgeAlloc(), module_.QedgeFree);
    module_.QedgeControlInt64(context.get(), edge::Control::MinimumContrast, kLeastContrastPercent);
    module_.QedgeMask(context.get(), &mask);
    module_.QedgeCalculate(context.get(), &grey, result_.get());
    module_.QedgeSelect(result_.get(), edge::Feature::Length, edge::Condition::Less, kShortestContour, 0);
  }

  std::vector<double> Values(edge::Feature feature) const {
    double count = 0;
    module_.QedgeGetResult(result_.get(), edge::Feature::Count, &count);
    std::vector<double> values(static_cast<size_t>(count));
    module_.QedgeGetResult(result_.get(), feature, values.data());
    return values;
  }

 private:
  template <typename T>
  using Holder = std::unique_ptr<T, decltype(&QedgeFree)>;

  const EdgeFinderBinding& module_ = *EnsureEdgeFinderBinding();
  Holder<edge::Result> result_{module_.QedgeAllocResult(), module_.QedgeFree};
};

// The strongest contours must be the dots'.
std::optional<std::vector<Point2d>> MatchContours(const Contours& contours, std::span<const GridDot> dots,
                                                  const core::ImageBufferInfo& grey) {
  const std::vector<double> x = contours.Values(edge::Feature::CentreX);
  const std::vector<double> y = contours.Values(edge::Feature::CentreY);
  const std::vector<double> qualities = contours.Values(edge::Feature::FitQuality);
  const std::vector<double> sizes = contours.Values(edge::Feature::MajorAxis);
  if (x.size() < dots.size())
    return std::nullopt;
  if (std::ranges::none_of(std::span(sizes).first(dots.size()), [](double size) { return size > 0; }))
    return std::nullopt;  // the largest size, from 0 up, is not positive

  std::vector<MeasuredCentre> centres;
  for (size_t i = 0; i < dots.size(); ++i) {
    if (qualities[i] < kLeastFitQuality)
      return std::nullopt;
    centres.push_back({{x[i], y[i]}, std::max(kSquaredOffsetPerSize * sizes[i], kLeastSquaredOffset)});
  }
  return MatchToDots(centres, dots, grey);
}

// So that every pixel of the mask has eight neighbours.
void ClearBorder(const core::ImageBufferInfo& mask) {
  for (const core::Rectangle& side : {core::Rectangle{0, 0, mask.width, 1},
                                      {0, mask.height - 1, mask.width, 1},
                                      {0, 0, 1, mask.height},
                                      {mask.width - 1, 0, 1, mask.height}})
    core::FillBuffer(mask.View(side), 0);
}

// The blobs, grown as far as they stay apart.
BlobAnalysis GrowApart(const BlobAnalysis& blobs, const core::ImageBufferInfo& mask) {
  BlobAnalysis grown;
  for (int64_t margin = kMaskMargin; margin >= 0 && grown.Count() != blobs.Count(); --margin) {
    blobs.Draw(mask, blob::Foreground::NonZero, margin);
    ClearBorder(mask);
    grown.Calculate(mask);
  }
  return grown;
}

// The point c nearest, in least squares, to any number of lines through points p along directions g: it
// minimises the sum of (gx (cy - py) - gy (cx - px))^2, so each line weighs by its direction's squared
// length. The normal equations are
//   [ sum gy^2      -sum gx gy ] c = [ sum x gy^2 - y gx gy ]
//   [ -sum gx gy     sum gx^2  ]     [ sum y gx^2 - x gx gy ].
class LineIntersection {
 public:
  void Add(Point2d point, Point2d direction) {
    const auto [x, y] = point;
    const double gxx = direction.x * direction.x;
    const double gxy = direction.x * direction.y;
    const double gyy = direction.y * direction.y;
    gyy_ += gyy;
    minusGxy_ -= gxy;
    gxx_ += gxx;
    rightY_ += y * gxx - x * gxy;
    rightX_ += x * gyy - y * gxy;
  }

  // None when the lines are parallel.
  std::optional<Point2d> Solve() const {
    const double determinant = gxx_ * gyy_ - minusGxy_ * minusGxy_;
    if (determinant == 0)
      return std::nullopt;
    return Point2d{(rightX_ * gxx_ - rightY_ * minusGxy_) / determinant,
                   (rightY_ * gyy_ - rightX_ * minusGxy_) / determinant};
  }

 private:
  double gyy_ = 0;
  double minusGxy_ = 0;
  double gxx_ = 0;
  double rightY_ = 0;
  double rightX_ = 0;
};

// The gradients on an ellipse with the spread S miss its centre, and their errors cancel only while opposite
// sides weigh the same: not under uneven light, nor where the border cuts it. Times S, each points at it.
// Each gradient is divided by the blob's pixel count, which scales every sum alike and leaves the centre.
template <typename Pixel>
std::optional<Point2d> GradientLineCentre(const core::ImageBufferInfo& grey, std::span<const blob::Run> runs,
                                          const Spread& shape) {
  int64_t pixels = 0;
  for (const blob::Run& run : runs)
    pixels += run.length;
  const double perPixel = 1.0 / static_cast<double>(pixels);
  LineIntersection lines;
  for (const blob::Run& run : runs) {
    const Pixel* above = grey.Row<Pixel>(run.y - 1);
    const Pixel* row = grey.Row<Pixel>(run.y);
    const Pixel* below = grey.Row<Pixel>(run.y + 1);
    const auto column = [&](int32_t x) { return static_cast<double>(above[x]) + 2.0 * row[x] + below[x]; };
    const auto slope = [&](int32_t x) { return static_cast<double>(below[x]) - above[x]; };
    for (int32_t x = run.x; x < run.x + run.length; ++x) {
      const Point2d sobel =
          perPixel * Point2d{column(x + 1) - column(x - 1), slope(x - 1) + 2 * slope(x) + slope(x + 1)};
      lines.Add({static_cast<double>(x), static_cast<double>(run.y)}, shape.Times(sobel));
    }
  }
  return lines.Solve();
}

// Of the dot at the position, or of the nearest whole one if the border cuts that.
Spread ShapeNear(Point2d position, std::span<const GridDot> dots, const BucketGrid& buckets,
                 const core::ImageBufferInfo& grey) {
  constexpr Spread kRound = {1, 0, 1};
  const auto whole = buckets.Nearest(position, static_cast<double>(grey.width + grey.height),
                                     [&](int64_t i) { return dots[i].IsWholeIn(grey); });
  return whole ? dots[*whole].spread : kRound;
}

}  // namespace

std::optional<std::vector<Point2d>> RefineCentresByEdges(const core::ImageBufferInfo& mask,
                                                         const core::ImageBufferInfo& grey,
                                                         const BlobAnalysis& blobs,
                                                         std::span<const GridDot> dots) {
  blobs.Draw(mask, blob::Foreground::Zero, kMaskMargin);
  return MatchContours(Contours(mask, grey), dots, grey);
}

std::optional<std::vector<Point2d>> RefineCentresByGradients(const core::ImageBufferInfo& mask,
                                                             const core::ImageBufferInfo& grey,
                                                             const BlobAnalysis& blobs,
                                                             std::span<const GridDot> dots) {
  const BlobAnalysis regions = GrowApart(blobs, mask);
  if (regions.Count() != std::ssize(dots))
    return std::nullopt;

  std::vector<MeasuredCentre> centres;
  const BucketGrid buckets(CentresOf(dots));
  const std::vector<Point2d> middles = regions.Centres();
  for (int64_t label = 1; label <= regions.Count(); ++label) {
    const std::vector<blob::Run> runs = regions.Runs(label);
    if (runs.size() < kFewestRuns)
      return std::nullopt;
    const Spread shape = ShapeNear(middles[label - 1], dots, buckets, grey);
    const std::optional<Point2d> centre = core::VisitSampleType(
        grey.type, [&]<typename Pixel>(Pixel) { return GradientLineCentre<Pixel>(grey, runs, shape); });
    if (!centre)
      return std::nullopt;
    centres.push_back({.position = *centre});  // each region holds one dot
  }
  return MatchToDots(centres, dots, grey);
}

}  // namespace qvl::cal::grid
