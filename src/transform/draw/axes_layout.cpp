/*
 * Decides where the ticks and axes of a coordinate system go in one view. The visible region gives
 * the world bounds and the local scales, these give a minor unit for each axis, and the units then
 * give the crossing and the arrows' pixel positions. The steps must run in that order, because the
 * crossing and the arrows are measured in minor units.
 */
#include "transform/draw/axes_layout.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "transform/draw/nice_value.h"
#include "transform/draw/visible_region.h"

namespace qvl::cal {
namespace {

// Between minor ticks, in pixels.
constexpr double kSmallestSpacing = 2;
constexpr double kPreferredSpacing = 20;

// Callers that combine the ticks of both axes visit every pair, so this also keeps the grid to
// about a million positions.
constexpr double kMostTicks = 1024;  // along one axis

using Axis = double Point2d::*;

std::optional<BoundingBox> ComputeRegionBounds(std::span<const RegionPoint> region) {
  std::vector<Point2d> points;
  for (const RegionPoint& point : region)
    points.push_back(point.world);
  const BoundingBox bounds = BoundingBoxOf(points);
  const Point2d size = bounds.Size();
  // A region without width or height would give a zero extent, from which no unit can be derived.
  return size.x > 0 && size.y > 0 ? std::optional(bounds) : std::nullopt;
}

// The minor units that suit one axis.
struct UnitRange {
  NiceValue smallest;
  NiceValue largest;
  double preferred;
};

UnitRange FindUnitRange(std::span<const RegionPoint> region, const BoundingBox& bounds, Axis axis) {
  double largestScale = 0;
  double scaleProduct = 1;
  for (const RegionPoint& point : region) {
    // The scale is in world units per pixel. Its largest value sets the smallest unit, so that
    // ticks keep their distance even where a pixel covers the most world; the geometric mean sets
    // the preferred one. With 0.5 throughout, these start from 1 and 10 world units.
    largestScale = std::max(largestScale, point.scale.*axis);
    scaleProduct *= point.scale.*axis;
  }
  const double meanScale = std::pow(scaleProduct, 1 / static_cast<double>(region.size()));

  const double extent = bounds.Size().*axis;
  NiceValue smallest = RoundUpNice(kSmallestSpacing * largestScale);
  if (std::ceil(extent / NiceValueToDouble(smallest)) > kMostTicks)
    smallest = RoundUpNice(extent / kMostTicks);
  // The upper limit is raised to the lower one if need be, so the range of a single axis is never
  // empty.
  return {smallest, std::max(MaximumUnit(bounds.low.*axis, bounds.high.*axis), smallest),
          kPreferredSpacing * meanScale};
}

AxisUnits ChooseFrom(const UnitRange& range) {
  const NiceValue unit = NearestNiceClamped(range.preferred, range.smallest, range.largest);
  return {NiceValueToDouble(unit), SubdivisionOf(unit)};
}

// One unit serves both axes wherever one suits both.
void ChooseAxisUnits(std::span<const RegionPoint> region, AxesLayout& layout) {
  const UnitRange x = FindUnitRange(region, layout.bounds, &Point2d::x);
  const UnitRange y = FindUnitRange(region, layout.bounds, &Point2d::y);
  // The overlap of both ranges: 1 to 10 and 5 to 50 give 5 to 10. Ranges of 1 to 2 and 5 to 50
  // give 5 to 2, which is empty, and each axis then keeps its own unit.
  const UnitRange common = {std::max(x.smallest, y.smallest), std::min(x.largest, y.largest),
                            std::sqrt(x.preferred * y.preferred)};
  const bool shared = common.smallest <= common.largest;
  layout.x = ChooseFrom(shared ? common : x);
  layout.y = ChooseFrom(shared ? common : y);
}

bool Contains(const BoundingBox& box, Point2d point) {
  return point.x >= box.low.x && point.x <= box.high.x && point.y >= box.low.y && point.y <= box.high.y;
}

// Moves the crossing, and tells whether the arrows are wholly visible there.
bool CheckAxesPlacement(const WorldView& view, Point2d crossing, AxesLayout& layout) {
  // ToWorld adds the crossing, so it must be set before any point is located.
  layout.crossing = crossing;
  bool visible = true;
  const auto inView = [&](Point2d pixel) {
    visible = visible && view.Covers(pixel);
    return view.Covers(pixel) ? pixel : Point2d{};
  };
  const auto locate = [&](Point2d point) {
    const Point2d world = layout.ToWorld(point);
    visible = visible && Contains(layout.bounds, world);
    return inView(view.WorldToImage(world));
  };

  // The corners of a square from -0.2 to 3 minor units, which encloses both arrows with their
  // heads. These calls matter for their effect on the visible flag; the positions are not kept.
  for (const double x : {-kArrowheadHalfWidth, kArrowLength}) {
    for (const double y : {-kArrowheadHalfWidth, kArrowLength})
      locate({x, y});
  }
  layout.crossingPixel = locate({0, 0});
  layout.xTipPixel = locate({kArrowLength, 0});
  layout.yTipPixel = locate({0, kArrowLength});
  if (view.HasDepth())
    layout.zTipPixel = inView(view.WorldToImage(layout.ToWorld({0, 0}), kArrowLength * layout.UnitZ()));
  return visible;
}

// In minor units.
double MajorTickAtOrBelow(double coordinate, const AxisUnits& units) {
  // With a minor unit of 2 and a subdivision of 5, a coordinate of 37 gives floor(3.7) * 5 = 15
  // minor units, which is 30 in the world. Rounding is downwards for negatives too: -3 gives -5,
  // or -10 in the world.
  return std::floor(coordinate / units.Major()) * static_cast<double>(units.subdivision);
}

// As far as possible, the axes stay on the system's true ones.
void PlaceAxesCrossing(const WorldView& view, bool placeCrossing, AxesLayout& layout) {
  if (placeCrossing) {
    const double x = MajorTickAtOrBelow(layout.bounds.Centre().x, layout.x);
    const double y = MajorTickAtOrBelow(layout.bounds.Centre().y, layout.y);
    // In order of preference: the origin, a point on the true X axis, one on the true Y axis, and
    // one on neither. The first that shows the arrows whole is kept.
    for (const Point2d crossing : {Point2d{0, 0}, Point2d{x, 0}, Point2d{0, y}, Point2d{x, y}}) {
      if (CheckAxesPlacement(view, crossing, layout))
        return;
    }
  }
  // Also restores the origin and its pixel positions after failed trials, each of which has
  // overwritten the layout.
  CheckAxesPlacement(view, {0, 0}, layout);
}

}  // namespace

std::optional<AxesLayout> LayOutAxes(const WorldView& view, bool placeCrossing) {
  const std::vector<RegionPoint> region = FindVisibleRegion(view);
  const std::optional bounds = ComputeRegionBounds(region);
  if (!bounds)
    return std::nullopt;
  AxesLayout layout = {.bounds = *bounds};
  ChooseAxisUnits(region, layout);
  PlaceAxesCrossing(view, placeCrossing, layout);
  return layout;
}

}  // namespace qvl::cal
