/*
 * Turns the zero areas of a mask into regions, traces the contours of each region in a grey image
 * and reduces every contour to a few measurements. QedgeMask stores the regions and the mask's
 * size in the context, and QedgeCalculate reads them without changing them, so one mask serves
 * many images. The result is a plain list that QedgeSelect shrinks in place and QedgeGetResult
 * copies out, so a count read before a selection no longer holds after it.
 */
#include "platform/edge/qvledge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/buffer.h"
#include "platform/edge/contour_tracer.h"
#include "platform/edge/ellipse_fit.h"

namespace qvl::edge {
namespace {

constexpr double kLeastSmoothing = 0.5;
constexpr double kMostSmoothing = 8;

using Region = std::vector<blob::Run>;

// The regions are kept as runs, not as a pointer to the mask, so changes to the mask's pixels have
// no effect until QedgeMask is called again.
struct Settings final : Context {
  double smoothing = 1;
  double minimumContrast = 0.2;
  int64_t maskWidth = 0;
  int64_t maskHeight = 0;
  std::vector<Region> regions;
};

// Starts inside out, so that the first value included becomes both ends: after Include(3) it is
// 3..3. Contains accepts equal ends, so an interval contains itself.
struct Interval {
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();

  void Include(double value) { *this = {std::min(low, value), std::max(high, value)}; }
  bool Contains(Interval other) const { return low <= other.low && other.high <= high; }
};

struct MeasuredContour {
  Interval x, y;
  double length = 0;
  double strength = 0;
  EllipseFit ellipse;

  double Value(Feature feature) const {
    switch (feature) {
      case Feature::Length: return length;
      case Feature::CentreX: return ellipse.centreX;
      case Feature::CentreY: return ellipse.centreY;
      case Feature::MajorAxis: return ellipse.majorAxis;
      case Feature::FitQuality: return ellipse.quality;
      default: return std::numeric_limits<double>::quiet_NaN();
    }
  }
};

struct Contours final : Result {
  std::vector<MeasuredContour> list;
};

std::vector<Region> FindZeroRegions(const core::ImageBufferInfo& mask) {
  const std::unique_ptr<blob::FeatureList, decltype(&QblobFree)> features(QblobAllocFeatureList(), QblobFree);
  const std::unique_ptr<blob::Result, decltype(&QblobFree)> blobs(QblobAllocResult(), QblobFree);
  QblobControlInt64(blobs.get(), blob::Control::Foreground, static_cast<int64_t>(blob::Foreground::Zero));
  QblobCalculate(&mask, nullptr, features.get(), blobs.get());

  std::vector<double> runCounts(QblobGetNumber(blobs.get()));
  QblobGetResult(blobs.get(), blob::Feature::RunCount, runCounts.data());
  std::vector<Region> regions;
  for (const double runCount : runCounts) {
    Region& region = regions.emplace_back(static_cast<size_t>(runCount));
    // The new region is already in the list, so its size serves as a blob index that starts at 1.
    // The region must have its full length before the runs are written into it.
    QblobGetRuns(blobs.get(), std::ssize(regions), region.data());
  }
  return regions;
}

MeasuredContour Measure(const Contour& contour) {
  MeasuredContour measured = {.ellipse = FitEllipse(contour)};
  // Starting at the last point adds the step that closes the loop, so the contour must not be
  // empty.
  EdgePoint previous = contour.back();
  for (const EdgePoint& point : contour) {
    const double dx = point.x - previous.x;
    const double dy = point.y - previous.y;
    measured.x.Include(point.x);
    measured.y.Include(point.y);
    measured.length += std::sqrt(dx * dx + dy * dy);
    // The cross product counts only the gradient across the step, with a sign for its side: a step
    // of (1, 0) with a gradient of (0, 50) adds 50, and the same step backwards takes 50 away.
    measured.strength += dx * point.gradientY - dy * point.gradientX;
    previous = point;
  }
  return measured;
}

// Appends those of a region's contours whose bounding box lies in no other's.
void AppendOutermost(std::vector<MeasuredContour> contours, std::vector<MeasuredContour>& outermost) {
  // Each contour is compared only with those kept before it, so a box that reaches further left
  // has to come first.
  std::sort(contours.begin(), contours.end(), [](const auto& a, const auto& b) { return a.x.low < b.x.low; });
  // The pointers lead into `contours`, which no longer changes after the sort. Pointers into
  // `outermost` would dangle when it grows.
  std::vector<const MeasuredContour*> crossed;  // by a line that sweeps from left to right
  for (const MeasuredContour& contour : contours) {
    // Left edges only increase from here on, so a box that ends before this one starts can enclose
    // nothing that follows. A box over 2..9 stays for a contour that starts at 9 and goes for one
    // that starts at 10.
    std::erase_if(crossed, [&](const auto* other) { return other->x.high < contour.x.low; });
    const auto encloses = [&](const auto* other) {
      return other->x.Contains(contour.x) && other->y.Contains(contour.y);
    };
    // A contour that is dropped need not join `crossed`: whatever it encloses, its own encloser
    // encloses too.
    if (std::none_of(crossed.begin(), crossed.end(), encloses)) {
      crossed.push_back(&contour);
      outermost.push_back(contour);
    }
  }
}

}  // namespace
}  // namespace qvl::edge

using namespace qvl::edge;

Context* QedgeAlloc() { return new Settings; }

Result* QedgeAllocResult() { return new Contours; }

void QedgeFree(Object* object) { delete object; }

void QedgeControlInt64(Context* context, Control control, int64_t value) {
  QedgeControlDouble(context, control, static_cast<double>(value));
}

void QedgeControlDouble(Context* context, Control control, double value) {
  auto& settings = static_cast<Settings&>(*context);
  // NaN would pass through std::clamp unchanged, so the earlier setting stays.
  if (std::isnan(value))
    return;
  switch (control) {
    case Control::Smoothing: settings.smoothing = std::clamp(value, kLeastSmoothing, kMostSmoothing); break;
    case Control::MinimumContrast: settings.minimumContrast = std::clamp(value / 100, 0.0, 1.0); break;
  }
}

void QedgeMask(Context* context, const qvl::core::ImageBufferInfo* mask) {
  auto& settings = static_cast<Settings&>(*context);
  settings.regions = FindZeroRegions(*mask);
  settings.maskWidth = mask->width;
  settings.maskHeight = mask->height;
}

void QedgeCalculate(const Context* context, const qvl::core::ImageBufferInfo* image, Result* result) {
  const auto& settings = static_cast<const Settings&>(*context);
  std::vector<MeasuredContour>& contours = static_cast<Contours&>(*result).list;
  contours.clear();
  // The runs are positions in the mask and must lie inside the image. The list is cleared first,
  // so a mismatch leaves no contours of an earlier image.
  if (image->width != settings.maskWidth || image->height != settings.maskHeight)
    return;

  ContourTracer tracer(*image, settings.smoothing, settings.minimumContrast);
  for (const Region& region : settings.regions) {
    std::vector<MeasuredContour> measured;
    for (const Contour& contour : tracer.Trace(region))
      measured.push_back(Measure(contour));
    // Boxes are compared within one region only, so a contour never removes one that belongs to
    // another region.
    AppendOutermost(std::move(measured), contours);
  }
  std::stable_sort(contours.begin(), contours.end(),
                   [](const auto& a, const auto& b) { return a.strength > b.strength; });
}

void QedgeSelect(Result* result, Feature feature, Condition condition, double first, double second) {
  std::erase_if(static_cast<Contours&>(*result).list, [&](const MeasuredContour& contour) {
    return qvl::blob::Meets(contour.Value(feature), condition, first, second);
  });
}

void QedgeGetResult(const Result* result, Feature feature, double* values) {
  const std::vector<MeasuredContour>& contours = static_cast<const Contours&>(*result).list;
  // The count is one value even when the list is empty. The other features write as many values as
  // there are contours, so the caller needs the count first to size the array.
  if (feature == Feature::Count) {
    *values = static_cast<double>(contours.size());
    return;
  }
  for (const MeasuredContour& contour : contours)
    *values++ = contour.Value(feature);
}
