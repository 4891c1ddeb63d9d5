/*
 * Converts one measured area, length or angle between pixel and world units, without needing the
 * points it was measured from. The three public functions go through ConvertIfCalibrated, which
 * returns the value untouched for an uncalibrated model and otherwise runs a converter and drops a
 * non-finite answer. The whole-image and region converters first settle on a usable descriptor,
 * and one of constant pixel size answers directly. Otherwise areas and lengths are scaled, by the
 * context's mean scales or by those estimated over the region, and an angle is found by converting
 * the two ends of a short segment. The position variant hands its angle to the point list
 * conversion instead.
 */
#include "transform/points/result_transform.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "api/context/context.h"
#include "api/context/finite_answers.h"
#include "api/context/pixel_size.h"
#include "numeric/angle.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

// An angle without a position is measured over this part of the calibration points' extent.
constexpr double kSegmentShareOfExtent = 0.33;

// Scales are in pixels per world unit, along x and along y.
using Scales = Point2d;

// One scale left at kNotSet discards the pair, even for a length along the other axis.
std::optional<Scales> IfSet(Scales scales) {
  return scales.x == kNotSet || scales.y == kNotSet ? std::nullopt : std::optional(scales);
}

std::optional<Scales> MeanScales(const CCalibrationContext& context) {
  return IfSet({context.pixelsPerUnitX, context.pixelsPerUnitY});
}

// DirectionOf compares the whole value with Q_FROM_PIXELS, so an option bit left in would turn a
// pixel-to-world request into world-to-pixel. Q_Y_SCALE_ONLY is not part of kPointOptionBits and
// has to be cleared by name.
Direction ResultDirection(int64_t type) { return DirectionOf(type & ~(kPointOptionBits | Q_Y_SCALE_ONLY)); }

// An angle gives nothing here, so callers deal with it first.
std::optional<double> ConvertResultUnits(Direction direction, ResultType resultType, Scales scales,
                                         double value) {
  const auto [a, b] = scales;
  const bool toWorld = direction == Direction::PixelToWorld;
  switch (resultType) {
    // With a = 10 and b = 20, 400 square pixels are 400 / 200 = 2 square units.
    case ResultType::Area: return toWorld ? value / (a * b) : value * a * b;
    case ResultType::LengthAlongX: return toWorld ? value / a : value * a;
    case ResultType::LengthAlongY: return toWorld ? value / b : value * b;
    // A length of no particular direction uses the average of both scales: with 10 and 30, 40
    // pixels become 40 * 2 / 40 = 2 units, and 2 units become 40 * 2 * 0.5 = 40 pixels.
    case ResultType::Length: return toWorld ? value * 2 / (a + b) : (a + b) * value * 0.5;
    case ResultType::Angle: break;
  }
  return std::nullopt;
}

// For values measured in square pixels, as high as the image's own: `mean` are the calibration's mean
// scales, and `local` those of the region. Such a pixel's area is 1 / b^2 world units, about (mean.x /
// mean.y) / (a b).
double ConvertSquarePixelUnits(Direction direction, ResultType resultType, Scales local, Scales mean,
                               double value) {
  const auto [a, b] = local;
  const bool toWorld = direction == Direction::PixelToWorld;
  // With local and mean scales both (20, 10), 100 square pixels become 100 * 2 / 200 = 1 square
  // unit, the same as 100 / b^2.
  if (resultType == ResultType::Area)
    return toWorld ? value * (mean.x / mean.y) / (a * b) : value * (mean.y / mean.x) * (a * b);
  // When the local scales equal the mean ones, the formula reduces to value / b. With both at (20,
  // 10), r is 2 and 50 pixels become 50 * 5 / 50 = 5 units. Lengths along x and along y take this
  // path too.
  const double r = mean.x / mean.y;
  return toWorld ? value * (r * r + 1) / (r * a + b) : value * (r * a + b) / (r * r + 1);
}

// The descriptor holds world units per pixel, the inverse of what ConvertResultUnits takes: a
// scaleX of -0.5 becomes 2 pixels per unit. An angle leaves first with the whole descriptor, signs
// included.
std::optional<double> ConvertByDescriptor(Direction direction, ResultType resultType,
                                          const ImageCalibrationDescriptor& descriptor, double value) {
  if (resultType == ResultType::Angle)
    return TransformAngleByDescriptor(direction, descriptor, value);
  // A negative pixel size mirrors the image, which changes no length or area.
  const Scales scales = {1 / std::abs(descriptor.scaleX), 1 / std::abs(descriptor.scaleY)};
  return ConvertResultUnits(direction, resultType, scales, value);
}

// Converts the ends of a segment of about `lengthInPixels` that runs through the pixel at the given angle.
std::optional<double> TransformAngleAtPosition(const CCalibrationContext& context, Direction direction,
                                               int64_t options, const ImageCalibrationDescriptor& descriptor,
                                               Point2d pixel, double lengthInPixels, double degrees) {
  // Works in the space that `direction` starts from, so centre and length are in pixels one way
  // and in world units the other.
  const auto convertSegment = [&](Point2d centre, double length, double turn) -> std::optional<double> {
    const double radians = DegreesToRadians(turn);
    const Point2d half = Point2d{std::cos(radians), std::sin(radians)} * (length / 2);
    std::array ends = {centre - half, centre + half};
    // One refused end voids the angle, because the arctangent would still make a plausible number
    // out of kUnconvertible.
    if (TransformPoints(context, direction, &descriptor, ends, ends, options) != 0)
      return std::nullopt;
    // The ends keep their order, since swapping them would turn the answer by 180 degrees.
    return Atan2Degrees(ends[1] - ends[0]);
  };

  if (direction == Direction::PixelToWorld) {
    // An image angle a stands for the direction (cos a, -sin a), so the segment is laid at -a: 90
    // degrees gives (0, -1), which is up in the image.
    const auto turn = convertSegment(pixel, lengthInPixels, -degrees);
    return turn ? std::optional(NormalizeAngle360(ConvertAngleForImage(context, *turn))) : std::nullopt;
  }

  // The position is a pixel, but the segment has to start in the world, so its centre is converted
  // first. A zero scale is refused ahead of the division below.
  const auto scales = MeanScales(context);
  const auto centre = TransformPoint(context, Direction::PixelToWorld, &descriptor, pixel, options);
  if (!scales || scales->x == 0 || scales->y == 0 || !centre)
    return std::nullopt;
  // Dividing by the larger scale keeps the segment from growing much beyond the requested length:
  // 100 pixels with scales 10 and 20 give 5 units, about 50 to 100 pixels in the image.
  const auto turn = convertSegment(*centre, lengthInPixels / std::max(scales->x, scales->y),
                                   ConvertAngleForImage(context, degrees));
  return turn ? std::optional(NormalizeAngle360(-*turn)) : std::nullopt;
}

double SmallerSide(const PixelExtent& extent) {
  const Point2d size = extent.maximum - extent.minimum;
  return std::min(size.x, size.y);
}

Point2d CentreOf(const PixelExtent& extent) { return (extent.minimum + extent.maximum) / 2; }

std::optional<double> ConvertResult(const CCalibrationContext& context, int64_t type, ResultType resultType,
                                    const ImageCalibrationDescriptor* descriptor, double value) {
  std::optional<ImageCalibrationDescriptor> storage;
  // The reference may point into `storage`, which therefore has to live as long as `inUse`.
  const auto& inUse = DescriptorForModel(context, descriptor ? *descriptor : context.descriptor, storage);
  const Direction direction = ResultDirection(type);
  if (inUse.constantPixelSize)
    return ConvertByDescriptor(direction, resultType, inUse, value);

  if (resultType == ResultType::Angle) {
    // The record supplies the extent in which the segment is placed. An extent of 1000 x 600
    // pixels gives a segment of 0.33 * 600 = 198 pixels through its centre.
    const CalibrationPointRecord* record = context.LastRecord();
    if (record == nullptr)
      return std::nullopt;
    return TransformAngleAtPosition(context, direction, Q_REJECT_BEHIND, inUse, CentreOf(record->pixelExtent),
                                    kSegmentShareOfExtent * SmallerSide(record->pixelExtent), value);
  }

  std::optional<Scales> scales = MeanScales(context);
  if (!scales)
    return std::nullopt;
  // With the y scale in both places, scales of 20 and 10 turn a length of 50 pixels into 50 * 2 /
  // 20 = 5 units.
  if (type & Q_Y_SCALE_ONLY)
    scales->x = scales->y;
  return ConvertResultUnits(direction, resultType, *scales, value);
}

std::optional<double> ConvertResultInRegion(const CCalibrationContext& context, int64_t type,
                                            ResultType resultType,
                                            const ImageCalibrationDescriptor* descriptor,
                                            const PixelRegion& region, double value) {
  std::optional<ImageCalibrationDescriptor> storage;
  const auto& inUse = DescriptorForModel(context, descriptor ? *descriptor : context.descriptor, storage);
  const Direction direction = ResultDirection(type);
  if (inUse.constantPixelSize)
    return ConvertByDescriptor(direction, resultType, inUse, value);

  const int64_t options = type & kPointOptionBits;
  // The corners are the first and last pixels, inclusive, so the angle branch adds 1: columns 10
  // to 19 span 10 pixels, and x1 = x0 - 1 gives 0, which is refused.
  const PixelExtent extent{{static_cast<double>(region.x0), static_cast<double>(region.y0)},
                           {static_cast<double>(region.x1), static_cast<double>(region.y1)}};
  if (resultType == ResultType::Angle) {
    // An empty region has no segment, and an inverted one would turn the angle by half a circle.
    const double length = SmallerSide(extent) + 1;
    if (length <= 0)
      return std::nullopt;
    return TransformAngleAtPosition(context, direction, options, inUse, CentreOf(extent), length, value);
  }

  const auto local = IfSet(EstimatePixelSizeOverRegion(context, inUse, extent, 1, options));
  if (!local)
    return std::nullopt;
  // Only the square-pixel formula needs the mean scales, so their absence does not stop the
  // ordinary conversion.
  if ((type & Q_Y_SCALE_ONLY) == 0)
    return ConvertResultUnits(direction, resultType, *local, value);
  const auto mean = MeanScales(context);
  if (!mean)
    return std::nullopt;
  return ConvertSquarePixelUnits(direction, resultType, *local, *mean, value);
}

std::optional<double> ConvertAngleAtPosition(const CCalibrationContext& context, int64_t type,
                                             ResultType resultType,
                                             const ImageCalibrationDescriptor* descriptor, Point2d position,
                                             double value) {
  // The null destinations skip the position, and `value` serves as both source and destination
  // angle. It holds the answer only when the returned failure count is 0.
  if (resultType != ResultType::Angle ||
      TransformPointList2dWithAngles(context, type & ~kPointLayoutBits, descriptor, 1, &position.x,
                                     &position.y, &value, nullptr, nullptr, &value) != 0)
    return std::nullopt;
  return value;
}

// An uncalibrated context leaves a value as it is. A calibrated one answers a number or nothing.
template <typename Convert>
std::optional<double> ConvertIfCalibrated(const CCalibrationContext& context, double value, Convert convert) {
  // The value skips the finite test here, so a NaN comes back as a NaN.
  if (!context.model->calibrated)
    return value;
  return FiniteOrNothing(convert());
}

}  // namespace

std::optional<double> TransformResultValue(const CCalibrationContext& context, int64_t type,
                                           ResultType resultType,
                                           const ImageCalibrationDescriptor* descriptor, double value) {
  return ConvertIfCalibrated(context, value,
                             [&] { return ConvertResult(context, type, resultType, descriptor, value); });
}

std::optional<double> TransformResultInRegionValue(const CCalibrationContext& context, int64_t type,
                                                   ResultType resultType,
                                                   const ImageCalibrationDescriptor* descriptor,
                                                   const PixelRegion& region, double value) {
  return ConvertIfCalibrated(context, value, [&] {
    return ConvertResultInRegion(context, type, resultType, descriptor, region, value);
  });
}

// Because calibration is tested first, an area or a length comes back unchanged from an
// uncalibrated context but gives nothing from a calibrated one.
std::optional<double> TransformResultAtPositionValue(const CCalibrationContext& context, int64_t type,
                                                     ResultType resultType,
                                                     const ImageCalibrationDescriptor* descriptor,
                                                     Point2d position, double value) {
  return ConvertIfCalibrated(context, value, [&] {
    return ConvertAngleAtPosition(context, type, resultType, descriptor, position, value);
  });
}

}  // namespace qvl::cal
