/*
 * Draws the ticks, axes, labels and legend of a layout that is already computed. What lies in the
 * plane goes out in world units, which the image's own descriptor converts. The Z axis and the
 * labels are first converted to pixels through the view, since they need a height or a direction
 * on the image. The legend is placed in display coordinates instead, so that it stays in its
 * corner.
 */
#include "transform/draw/coordinate_system_drawing.h"

#include <cmath>
#include <vector>

#include "foundation/wide_string.h"
#include "transform/draw/drawing_support.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

using graphics::Alignment;
using graphics::Control;
using graphics::Units;

// In minor units.
constexpr double kCrossHalfSize = 0.3;
constexpr double kLabelAlongAxis = 2.5;
constexpr double kLabelOffAxis = 0.6;

constexpr Point2d kAlongX = {1, 0};
constexpr Point2d kAlongY = {0, 1};

struct Tick {
  double position;
  bool major;
};

// Each position is the one before plus a minor unit.
std::vector<Tick> TicksBetween(double low, double high, const AxisUnits& units) {
  // From the first multiple of the unit inside the range to the last. For 3 to 21 and a unit of 5,
  // first is 1 and count is 4 - 1 + 1 = 4, giving 5, 10, 15 and 20. For 6 to 9, count is 1 - 2 + 1
  // = 0 and there are no ticks.
  const double first = std::ceil(low / units.minor);
  const double count = std::floor(high / units.minor) - first + 1;
  std::vector<Tick> ticks;
  double position = first * units.minor;
  for (int64_t index = 0; static_cast<double>(index) < count; ++index) {
    const double multiple = first + static_cast<double>(index);
    // The test uses the whole multiple and not the position, whose repeated additions can gather
    // rounding errors. With a subdivision of 5, multiples -5, 0 and 5 are major.
    ticks.push_back({position, std::fmod(multiple, units.subdivision) == 0});
    position += units.minor;
  }
  return ticks;
}

struct TickTables {
  CoordinateArrays dots;
  SegmentArrays crosses;
};

TickTables BuildTickTables(const AxesLayout& layout, const CoordinateSystemElements& elements) {
  // The arms are in world units, taken from each axis's own minor unit: a unit of 10 gives an arm
  // from -3 to +3 around the tick.
  const Point2d armX = kCrossHalfSize * layout.x.minor * kAlongX;
  const Point2d armY = kCrossHalfSize * layout.y.minor * kAlongY;
  const std::vector<Tick> columns = TicksBetween(layout.bounds.low.x, layout.bounds.high.x, layout.x);
  TickTables tables;
  for (const Tick& row : TicksBetween(layout.bounds.low.y, layout.bounds.high.y, layout.y)) {
    for (const Tick& column : columns) {
      const Point2d tick = {column.position, row.position};
      // A cross needs a major tick on both axes and takes the place of the dot there. When crosses
      // are off, that position gets a dot like the others.
      if (elements.crosses && row.major && column.major) {
        tables.crosses.Add(tick - armX, tick + armX);
        tables.crosses.Add(tick - armY, tick + armY);
      } else if (elements.dots) {
        tables.dots.Add(tick);
      }
    }
  }
  return tables;
}

Point2d DirectionFrom(Point2d from, Point2d to) {
  const double length = Length(to - from);
  // Points that coincide give a zero vector instead of a division by zero, and AlignAway then
  // centres the text.
  return length > 0 ? (to - from) / length : Point2d{};
}

// Makes a text extend away from its anchor in the direction that a unit vector's component points to.
Alignment AlignAway(double component, double threshold, Alignment ifPositive, Alignment ifNegative) {
  return component > threshold ? ifPositive : component < -threshold ? ifNegative : Alignment::Center;
}

std::vector<CQVLString> LegendLines(const AxesLayout& layout, bool withCrossing) {
  std::vector<CQVLString> lines;
  if (withCrossing) {
    const Point2d crossing = layout.ToWorld({0, 0});
    lines.emplace_back().FormatString("Axes cross at: (%.3g,%.3g)", crossing.x, crossing.y);
  }
  // An exact comparison is enough, because a shared unit is the same value on both axes.
  if (layout.x.minor == layout.y.minor) {
    lines.emplace_back().FormatString("Major unit: %-6.3g", layout.x.Major());
    lines.emplace_back().FormatString("Minor unit: %-6.3g", layout.x.minor);
  } else {
    lines.emplace_back().FormatString("X Major unit: %-6.3g", layout.x.Major());
    lines.emplace_back().FormatString("Y Major unit: %-6.3g", layout.y.Major());
    lines.emplace_back().FormatString("X Minor unit: %-6.3g", layout.x.minor);
    lines.emplace_back().FormatString("Y Minor unit: %-6.3g", layout.y.minor);
  }
  return lines;
}

}  // namespace

void CoordinateSystemDrawing::Draw() {
  if (elements_.dots || elements_.crosses)
    DrawTickMarks();
  if (elements_.axes != AxesMode::None)
    DrawAxes();
  if (elements_.legend)
    DrawLegend();
}

void CoordinateSystemDrawing::DrawTickMarks() const {
  const TickTables ticks = BuildTickTables(layout_, elements_);
  graphics::DrawDots(graphics_.id(), image_, ticks.dots, Units::World);
  graphics::DrawSegments(graphics_.id(), image_, ticks.crosses.starts, ticks.crosses.ends, Units::World);
}

void CoordinateSystemDrawing::DrawAxes() {
  const Point2d crossing = layout_.ToWorld({0, 0});
  const bool full = elements_.axes == AxesMode::Full;
  SegmentArrays lines;
  for (const Point2d axis : {kAlongX, kAlongY}) {
    const Point2d tip = layout_.ToWorld(kArrowLength * axis);
    // Swapping the components gives the step across the axis: (0, 0.2) for X and (0.2, 0) for Y.
    const Point2d barb = kArrowheadHalfWidth * Point2d{axis.y, axis.x};
    // A full axis spans the visible bounds, while a short one ends at the tip. The arrowhead sits
    // 3 minor units from the crossing in either case.
    if (full && axis == kAlongX)
      lines.Add({layout_.bounds.low.x, crossing.y}, {layout_.bounds.high.x, crossing.y});
    else if (full)
      lines.Add({crossing.x, layout_.bounds.low.y}, {crossing.x, layout_.bounds.high.y});
    else
      lines.Add(crossing, tip);
    lines.Add(tip, layout_.ToWorld(kArrowheadStart * axis - barb));
    lines.Add(tip, layout_.ToWorld(kArrowheadStart * axis + barb));
  }
  graphics::DrawSegments(graphics_.id(), image_, lines.starts, lines.ends, Units::World);

  const LabelSides sides = ChooseLabelSides();
  if (view_.HasDepth())
    DrawZAxis(sides.z);
  DrawAxisLabels(sides);
}

// The labels of X and Y stand between those axes, unless the Z axis appears there.
CoordinateSystemDrawing::LabelSides CoordinateSystemDrawing::ChooseLabelSides() const {
  if (!view_.HasDepth())
    return {.x = kAlongY, .y = kAlongX};
  const Point2d x = DirectionFrom(layout_.crossingPixel, layout_.xTipPixel);
  const Point2d y = DirectionFrom(layout_.crossingPixel, layout_.yTipPixel);
  const Point2d z = DirectionFrom(layout_.crossingPixel, layout_.zTipPixel);
  // The sign of the cross product tells which way the image turns from X to Y. It differs between
  // views, so the tests on Z are compared with it and not with a fixed sign.
  const bool clockwise = Cross(x, y) >= 0;
  // True when Z appears inside the angle between X and Y. With x = (1, 0), y = (0, 1) and z =
  // (0.6, 0.8), the products are 1, 0.8 and -0.6, so X and Y get their labels on their outer
  // sides. Z is nearer to Y here (0.6 < 0.8), so its own label goes towards X.
  if ((Cross(x, z) >= 0) == clockwise && (Cross(y, z) >= 0) != clockwise)
    return {.x = -kAlongY, .y = -kAlongX, .z = Dot(z, x) < Dot(z, y) ? kAlongX : kAlongY};
  // With Z outside that angle, its label goes against Y if Z runs mostly along X on the image, and
  // otherwise against X, away from the other two labels.
  return {.x = kAlongY, .y = kAlongX, .z = std::abs(Dot(z, x)) >= std::abs(Dot(z, y)) ? -kAlongY : -kAlongX};
}

void CoordinateSystemDrawing::DrawZAxis(Point2d side) const {
  const Point2d base = Locate({0, 0}, 0), tip = Locate({0, 0}, kArrowLength);
  const Point2d barb = kArrowheadHalfWidth * side;
  SegmentArrays lines;
  lines.Add(base, tip);
  // The barbs spread in the plane, along the line on which the Z label is set off, at a height of
  // 2.2 minor units.
  lines.Add(tip, Locate(-barb, kArrowheadStart));
  lines.Add(tip, Locate(barb, kArrowheadStart));
  for (const CoordinateArrays* points : {&lines.starts, &lines.ends}) {
    for (size_t i = 0; i < points->x.size(); ++i) {
      // One end that has no image position drops the whole Z axis, so no part of an arrow is
      // drawn.
      if (!IsConverted({points->x[i], points->y[i]}))
        return;
    }
  }
  graphics::DrawSegments(graphics_.id(), image_, lines.starts, lines.ends, Units::Pixel);
}

void CoordinateSystemDrawing::DrawAxisLabels(const LabelSides& sides) {
  const Point2d onX = kLabelAlongAxis * kAlongX;
  const Point2d onY = kLabelAlongAxis * kAlongY;
  // Each label gets two image positions, on the axis and beside it. The second anchors the text,
  // and the direction between them decides its alignment.
  DrawLabelAt(Locate(onX), Locate(onX + kLabelOffAxis * sides.x), u"X");
  DrawLabelAt(Locate(onY), Locate(onY + kLabelOffAxis * sides.y), u"Y");
  if (view_.HasDepth())
    DrawLabelAt(Locate({0, 0}, kLabelAlongAxis), Locate(kLabelOffAxis * sides.z, kLabelAlongAxis), u"Z");
}

void CoordinateSystemDrawing::DrawLabelAt(Point2d onAxis, Point2d anchor, std::u16string_view text) {
  constexpr double kSideways = 0.24253562503633297;  // 1 / sqrt(17): a slope of four
  constexpr double kUpOrDown = 0.7071067811865475;   // 1 / sqrt(2): a slope of one
  if (!IsConverted(onAxis) || !IsConverted(anchor))
    return;
  // Measured on the image, where y grows downwards. A direction of (0.2, 0.98) is steeper than
  // four to one, so the text is centred sideways and hangs below its anchor; (0.8, 0.6) puts it to
  // the right, centred vertically.
  const Point2d away = DirectionFrom(onAxis, anchor);
  graphics_.SetGraphicsControl(Control::HorizontalAlignment,
                               AlignAway(away.x, kSideways, Alignment::Left, Alignment::Right));
  graphics_.SetGraphicsControl(Control::VerticalAlignment,
                               AlignAway(away.y, kUpOrDown, Alignment::Top, Alignment::Bottom));
  graphics::DrawText(graphics_.id(), image_, anchor.x, anchor.y, text, Units::Pixel);
}

// In the bottom-right corner of the display.
void CoordinateSystemDrawing::DrawLegend() {
  const std::vector<CQVLString> lines = LegendLines(layout_, elements_.placeCrossing);
  const double lineHeight = GetTextLineHeight(graphics_.id());
  // Set again here because the axis labels leave their own alignment in the graphics context.
  graphics_.SetGraphicsControl(Control::HorizontalAlignment, Alignment::Right);
  graphics_.SetGraphicsControl(Control::VerticalAlignment, Alignment::Top);
  // Leaves room for the whole block above the lower edge: four lines of 15 in a height of 480
  // start at 420, 435, 450 and 465.
  double top = static_cast<double>(view_.height) - static_cast<double>(lines.size()) * lineHeight;
  for (const CQVLString& line : lines) {
    // Lines are stacked in display coordinates and converted one by one, because DrawText is given
    // image pixels. Their spacing on the display therefore does not depend on the viewport's zoom.
    const Point2d anchor = DisplayToImage(view_.viewport, {view_.LastPixel().x, top});
    graphics::DrawText(graphics_.id(), image_, anchor.x, anchor.y, line, Units::Pixel);
    top += lineHeight;
  }
}

}  // namespace qvl::cal
