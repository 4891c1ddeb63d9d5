/*
 * Implements the public drawing functions on top of Canvas. Each one copies its arguments into a
 * function object and passes it to Draw, which adds the context's current settings and submits it
 * to an image or a list. When it runs, it gets a set of Tools made for that image: the projection
 * turns coordinates into pixels, and the canvas paints them.
 */
#include <algorithm>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/graphics/canvas.h"
#include "platform/core/graphics/destination.h"
#include "platform/core/graphics/font.h"
#include "platform/core/graphics/graphics.h"
#include "platform/core/graphics/projection.h"

namespace qvl::graphics {
namespace {

// What a primitive draws with, once its image is known.
struct Tools {
  // References, so Tools must not outlive the single run of the drawing it is made for.
  const core::ImageBufferInfo& image;
  const Settings& settings;
  Projection projection;
  Canvas canvas;
};

// `paint` may run later, from a graphics list, and so captures by value.
template <class Paint>
void Draw(QVL_ID graphics, QVL_ID destination, Units units, Paint paint) {
  std::optional current = SettingsOf(graphics);
  if (!current)
    return;
  // Changes only this drawing's copy of the settings; the context keeps its own units.
  if (units != Units::OfContext)
    current->units = units;
  Submit(destination, [settings = *current, run = std::move(paint)](const core::ImageBufferInfo& image) {
    // Built on every run, because a list may be rendered into images that differ in size, type or
    // calibration.
    Tools tools{image, settings, Projection(image, settings), Canvas(image, settings.color)};
    run(tools);
  });
}

std::vector<Position> Positions(Points points) {
  // Surplus coordinates in the longer array are ignored.
  std::vector<Position> positions(std::min(points.x.size(), points.y.size()));
  for (size_t index = 0; index < positions.size(); ++index)
    positions[index] = {points.x[index], points.y[index]};
  return positions;
}

void PaintLines(Tools& tools, std::span<const Segment> lines) {
  for (const Segment& piece : tools.projection.Trace(lines))
    tools.canvas.Piece(piece);

  std::vector<Position> ends;
  for (const Segment& line : lines) {
    // Dot would skip just the bad end and leave the other as a lone dot, so the whole line is left
    // out.
    if (line.start.IsUsable() && line.end.IsUsable())
      ends.insert(ends.end(), {line.start, line.end});
  }
  // Piece may miss the pixel of an end. From (2.4, 12.2) to (12.4, 3.2) the slope is -0.9, so
  // column 2 gets the height 12.56 and row 13, while the end itself lies in pixel (2, 12).
  for (const Position& end : tools.projection.Map(ends))
    tools.canvas.Dot(end);
}

void PaintArrow(Canvas& canvas, Position tail, Position direction, double size) {
  constexpr double kBarbLength = 0.3;  // as shares of the size
  constexpr double kBarbSpread = 0.2;
  // A point given along the arrow and at right angles to it, in shares of the size. With tail (10,
  // 10), direction (1, 0) and size 20, the tip is (30, 10) and the barbs end at (24, 14) and (24,
  // 6).
  const auto pointAt = [&](double along, double across) {
    return Position{tail.x + size * (along * direction.x - across * direction.y),
                    tail.y + size * (along * direction.y + across * direction.x)};
  };
  const Position tip = pointAt(1, 0);
  canvas.Line({tail, tip});
  canvas.Line({tip, pointAt(1 - kBarbLength, kBarbSpread)});
  canvas.Line({tip, pointAt(1 - kBarbLength, -kBarbSpread)});
}

void DrawBox(QVL_ID graphics, QVL_ID destination, Segment diagonal, PolygonStyle style) {
  const auto& [first, second] = diagonal;
  const std::array x = {first.x, second.x, second.x, first.x};
  const std::array y = {first.y, first.y, second.y, second.y};
  // DrawPolygon drops unusable corners one by one, so a bad x1 alone would leave a line at x0
  // instead of nothing.
  if (first.IsUsable() && second.IsUsable())
    DrawPolygon(graphics, destination, {x, y}, style);
}

}  // namespace

void DrawLine(QVL_ID graphics, QVL_ID destination, double x0, double y0, double x1, double y1) {
  // The spans point at this function's parameters, which is enough because DrawSegments copies
  // them before it submits.
  DrawSegments(graphics, destination, {{&x0, 1}, {&y0, 1}}, {{&x1, 1}, {&y1, 1}});
}

void DrawRectangle(QVL_ID graphics, QVL_ID destination, double x0, double y0, double x1, double y1) {
  DrawBox(graphics, destination, {{x0, y0}, {x1, y1}}, PolygonStyle::Outline);
}

void FillRectangle(QVL_ID graphics, QVL_ID destination, double x0, double y0, double x1, double y1) {
  DrawBox(graphics, destination, {{x0, y0}, {x1, y1}}, PolygonStyle::Filled);
}

void FloodFill(QVL_ID graphics, QVL_ID destination, double x, double y) {
  Draw(graphics, destination, Units::OfContext,
       [seed = Position{x, y}](Tools& tools) { tools.canvas.FloodFill(tools.projection.Map(seed)); });
}

void DrawDots(QVL_ID graphics, QVL_ID destination, Points points, Units units) {
  Draw(graphics, destination, units, [dots = Positions(points)](Tools& tools) {
    for (const Position& dot : tools.projection.Map(dots))
      tools.canvas.Dot(dot);
  });
}

void DrawSegments(QVL_ID graphics, QVL_ID destination, Points starts, Points ends, Units units) {
  const std::vector<Position> from = Positions(starts);
  const std::vector<Position> to = Positions(ends);
  std::vector<Segment> segments(std::min(from.size(), to.size()));
  for (size_t index = 0; index < segments.size(); ++index)
    segments[index] = {from[index], to[index]};
  Draw(graphics, destination, units,
       [lines = std::move(segments)](Tools& tools) { PaintLines(tools, lines); });
}

void DrawPolygon(QVL_ID graphics, QVL_ID destination, Points corners, PolygonStyle style, Units units) {
  std::vector<Position> usable = Positions(corners);
  // Removed before the edges are made, so the neighbours of a bad corner are joined: A, B, bad, D
  // gives A-B, B-D and D-A.
  std::erase_if(usable, [](const Position& corner) { return !corner.IsUsable(); });
  std::vector<Segment> outline(usable.size());
  // The remainder closes the outline. A single corner gets an edge to itself, and so appears as a
  // dot; with none the loop does not run.
  for (size_t index = 0; index < usable.size(); ++index)
    outline[index] = {usable[index], usable[(index + 1) % usable.size()]};

  Draw(graphics, destination, units, [edges = std::move(outline), style](Tools& tools) {
    // The fill takes only pixels whose centres are inside: between crossings at 2.3 and 5.6 it
    // paints 3 to 5. The outline painted afterwards adds 2 and 6.
    if (style == PolygonStyle::Filled)
      tools.canvas.FillPolygon(tools.projection.Trace(edges));
    PaintLines(tools, edges);
  });
}

void DrawCrosses(QVL_ID graphics, QVL_ID destination, Points points, double size, Units units) {
  Draw(graphics, destination, units, [centres = Positions(points), size](Tools& tools) {
    // The size is added after the projection, which keeps it in pixels. An unusable centre stays
    // unusable, and Line skips it.
    for (const auto& [x, y] : tools.projection.Map(centres)) {
      tools.canvas.Line({{x - size, y}, {x + size, y}});
      tools.canvas.Line({{x, y - size}, {x, y + size}});
    }
  });
}

void DrawArrows(QVL_ID graphics, QVL_ID destination, Points points, std::span<const double> angles,
                double size, Units units) {
  Draw(graphics, destination, units,
       [tails = Positions(points), degrees = std::vector(angles.begin(), angles.end()), size](Tools& tools) {
         for (size_t index = 0; index < std::min(tails.size(), degrees.size()); ++index) {
           const double angle = degrees[index] * std::numbers::pi / 180;
           // Rows count downwards, hence the minus: 90 degrees points towards row 0 in pixel
           // units. The tail is passed along because a world direction may appear different from
           // place to place.
           const Position direction =
               tools.projection.DirectionAt(tails[index], {std::cos(angle), -std::sin(angle)});
           if (direction.IsUsable())
             PaintArrow(tools.canvas, tools.projection.Map(tails[index]), direction, size);
         }
       });
}

void DrawText(QVL_ID graphics, QVL_ID destination, double x, double y, std::u16string_view text,
              Units units) {
  // The text is copied, since a list may paint it long after the caller's string is gone.
  Draw(graphics, destination, units, [anchor = Position{x, y}, line = std::u16string(text)](Tools& tools) {
    PaintText(tools.image, tools.settings, tools.projection.Map(anchor), line);
  });
}

}  // namespace qvl::graphics
