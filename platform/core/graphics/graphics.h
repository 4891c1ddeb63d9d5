#pragma once

#include <qvl/qvl.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Graphics contexts, and the primitives that draw with one into an image or a graphics list.
//
// Q_DEFAULT stands for the default context wherever a context is read. Coordinates may lie anywhere: what
// falls outside the destination is clipped, and a point that is DBL_MAX, infinite or NaN is skipped. An ID of
// the wrong kind is reported as an error and draws nothing.
namespace qvl::graphics {

constexpr QVL_ID kDefaultContext = 0x7F000002;

enum class Control : int64_t {
  Font = Q_FONT,
  FontScaleX = Q_FONT_SCALE_X,
  FontScaleY = Q_FONT_SCALE_Y,
  HorizontalAlignment = Q_TEXT_ALIGN_HORIZONTAL,
  VerticalAlignment = Q_TEXT_ALIGN_VERTICAL,
  Units = Q_GRAPHICS_UNITS,
  Color = Q_COLOR,
  Red = Q_COLOR_RED,
  Green = Q_COLOR_GREEN,
  Blue = Q_COLOR_BLUE,
  ZoomX = Q_DRAW_ZOOM_X,
  ZoomY = Q_DRAW_ZOOM_Y,
  OffsetX = Q_DRAW_OFFSET_X,
  OffsetY = Q_DRAW_OFFSET_Y,
};

enum class Font : int64_t { Small = Q_FONT_SMALL, Medium = Q_FONT_MEDIUM, Large = Q_FONT_LARGE };

struct CellSize {
  double width, height;
};

// The pixels that one character takes, before the font scales.
constexpr CellSize CellSizeOf(Font font) {
  return font == Font::Large ? CellSize{16, 32} : font == Font::Medium ? CellSize{12, 24} : CellSize{8, 16};
}

// The side of a text that lies at its point.
enum class Alignment : int64_t {
  Center = Q_ALIGN_CENTER,
  Left = Q_ALIGN_LEFT,
  Right = Q_ALIGN_RIGHT,
  Top = Q_ALIGN_TOP,
  Bottom = Q_ALIGN_BOTTOM,
};

// World units are those of the destination image's relative coordinate system, where a straight line may
// appear curved; in an image without a calibration they are pixels.
enum class Units : int64_t { OfContext = Q_DEFAULT, Pixel = Q_PIXEL_UNITS, World = Q_WORLD_UNITS };

// A new context has the default context's settings. Both are freed like any other object.
QVL_API QVL_ID CreateContext();
QVL_API QVL_ID CopyContext(QVL_ID graphics);

// The default context can be read, but not changed.
QVL_API double Inquire(QVL_ID graphics, Control control);
QVL_API void SetControl(QVL_ID graphics, Control control, double value);

// A grey level, or Q_RGB(red, green, blue).
inline void SetColor(QVL_ID graphics, double color) { SetControl(graphics, Control::Color, color); }

// Two arrays of the same length.
struct Points {
  std::span<const double> x, y;
};

// Lines are one pixel wide and 8-connected, and both ends are drawn. Rectangles include both corners.
QVL_API void DrawLine(QVL_ID graphics, QVL_ID destination, double x0, double y0, double x1, double y1);
QVL_API void DrawRectangle(QVL_ID graphics, QVL_ID destination, double x0, double y0, double x1, double y1);
QVL_API void FillRectangle(QVL_ID graphics, QVL_ID destination, double x0, double y0, double x1, double y1);

// Recolours the 4-connected area that has the colour of the given point, so it stops at any drawn line.
QVL_API void FloodFill(QVL_ID graphics, QVL_ID destination, double x, double y);

QVL_API void DrawDots(QVL_ID graphics, QVL_ID destination, Points points, Units units = Units::OfContext);
QVL_API void DrawSegments(QVL_ID graphics, QVL_ID destination, Points starts, Points ends,
                          Units units = Units::OfContext);

// The last corner is joined to the first. A filled polygon includes its outline.
enum class PolygonStyle { Outline, Filled };
QVL_API void DrawPolygon(QVL_ID graphics, QVL_ID destination, Points corners, PolygonStyle style,
                         Units units = Units::OfContext);

// Markers keep their size, in destination pixels, at any zoom. A cross reaches `size` to each side of its
// point. An arrow starts at its point and has the direction (cos a, -sin a) in the given units, a in degrees.
QVL_API void DrawCrosses(QVL_ID graphics, QVL_ID destination, Points points, double size,
                         Units units = Units::OfContext);
QVL_API void DrawArrows(QVL_ID graphics, QVL_ID destination, Points points, std::span<const double> angles,
                        double size, Units units = Units::OfContext);

// One line of text on a contrasting background. Characters outside printable ASCII appear as '?'.
QVL_API void DrawText(QVL_ID graphics, QVL_ID destination, double x, double y, std::u16string_view text,
                      Units units = Units::OfContext);

}  // namespace qvl::graphics
