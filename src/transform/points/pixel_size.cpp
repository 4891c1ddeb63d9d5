/*
 * Estimates how many pixels make one world unit along each image axis. Segments across a region
 * are converted to the world, and the mean of their inverse lengths is multiplied by the region's
 * size in pixels. The context's own estimate uses the middle third of the last calibration
 * record's extent.
 */
#include "api/context/pixel_size.h"

#include <cmath>
#include <optional>
#include <vector>

#include "transform/points/point_list.h"
#include "transform/points/result_transform.h"

namespace qvl::cal {
namespace {

constexpr int64_t kContextStrips = 5;

// The mean of 1 / length over the segments, each a pair of world points, that could be converted and have a
// finite length other than 0.
std::optional<double> MeanInverseLength(std::span<const Point2d> ends) {
  double sum = 0;
  int64_t count = 0;
  for (size_t i = 0; i < ends.size(); i += 2) {
    if (!IsConverted(ends[i]) || !IsConverted(ends[i + 1]))
      continue;
    const Point2d segment = ends[i + 1] - ends[i];
    if (const double length = std::hypot(segment.x, segment.y); std::isfinite(length) && length != 0) {
      sum += 1 / length;
      ++count;
    }
  }
  // Lengths 2 and 4 give (0.5 + 0.25) / 2 = 0.375.
  return count > 0 ? std::optional(sum / static_cast<double>(count)) : std::nullopt;
}

}  // namespace

Point2d EstimatePixelSizeOverRegion(const CCalibrationContext& context,
                                    const ImageCalibrationDescriptor& descriptor, const PixelExtent& region,
                                    int64_t strips, int64_t options) {
  const Point2d size = region.maximum - region.minimum;
  // Two ends for each horizontal segment, then two for each vertical one, so that a single call
  // converts them all.
  std::vector<Point2d> ends(4 * strips);
  const std::span horizontal = std::span(ends).first(2 * strips);
  const std::span vertical = std::span(ends).last(2 * strips);
  for (int64_t i = 0; i < strips; ++i) {
    // The middle of strip i: 5 strips over 0 to 100 give 10, 30, 50, 70 and 90.
    const Point2d middle =
        region.minimum + (static_cast<double>(i) + 0.5) * (size / static_cast<double>(strips));
    horizontal[2 * i] = {region.minimum.x, middle.y};
    horizontal[2 * i + 1] = {region.maximum.x, middle.y};
    vertical[2 * i] = {middle.x, region.minimum.y};
    vertical[2 * i + 1] = {middle.x, region.maximum.y};
  }
  // Converts in place. The count of failures is not needed, since MeanInverseLength skips segments
  // with an unconverted end.
  TransformPoints(context, Direction::PixelToWorld, &descriptor, ends, ends, options);

  const std::optional<double> alongX = MeanInverseLength(horizontal);
  const std::optional<double> alongY = MeanInverseLength(vertical);
  // One axis without a usable segment leaves both unset.
  if (!alongX || !alongY)
    return {kNotSet, kNotSet};
  // A region 100 pixels wide whose segments are 20 units long gives 100 / 20 = 5 pixels per unit.
  return {std::abs(size.x) * *alongX, std::abs(size.y) * *alongY};
}

void UpdateContextPixelSize(CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor) {
  if (!context.model->calibrated)
    return;
  const CalibrationPointRecord* const record = context.LastRecord();
  const PixelExtent extent = record ? record->pixelExtent : PixelExtent{};
  const Point2d third = (extent.maximum - extent.minimum) / 3;
  const Point2d estimate = EstimatePixelSizeOverRegion(
      context, descriptor, {extent.minimum + third, extent.maximum - third}, kContextStrips, Q_REJECT_BEHIND);
  context.pixelsPerUnitX = estimate.x;
  context.pixelsPerUnitY = estimate.y;
}

std::optional<double> GetPixelLength(const CCalibrationContext& context) {
  return TransformResultValue(context, Q_FROM_PIXELS, ResultType::Length, nullptr, 1);
}

}  // namespace qvl::cal
