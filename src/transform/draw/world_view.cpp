/*
 * Converts between display pixels, image pixels and the world plane of a view. Display points
 * first pass through DisplayToImage, which undoes zoom and offset, and then ImageToWorld; the way
 * back ends at image pixels.
 */
#include "transform/draw/world_view.h"

#include "transform/draw/drawing_support.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

constexpr Point2d kHalfPixel = {0.5, 0.5};
constexpr Point2d kFailedPoint = {kUnconvertible, kUnconvertible};

}  // namespace

Viewport Viewport::Of(QVL_ID graphicsId) {
  using enum graphics::Control;
  const auto inquire = [&](graphics::Control control) { return graphics::Inquire(graphicsId, control); };
  return {.offset = {inquire(OffsetX), inquire(OffsetY)}, .zoom = {inquire(ZoomX), inquire(ZoomY)}};
}

// Scaling is done from the pixel's outer corner, hence the half pixel added and removed. With zoom
// 2 and offset 10, display pixel 0 has its centre at 9.75.
Point2d DisplayToImage(const Viewport& viewport, Point2d display) {
  const Point2d fromCorner = display + kHalfPixel;
  return Point2d{fromCorner.x / viewport.zoom.x, fromCorner.y / viewport.zoom.y} + viewport.offset -
         kHalfPixel;
}

void WorldView::ImageToWorld(std::span<Point2d> points) const {
  // Source and result are the same span, so the points are replaced in place.
  TransformPoints(context, Direction::PixelToWorld, &descriptor, points, points);
}

Point2d WorldView::WorldToImage(Point2d point) const {
  return TransformPoint(context, Direction::WorldToPixel, &descriptor, point).value_or(kFailedPoint);
}

Point2d WorldView::WorldToImage(Point2d point, double z) const {
  CoordinateArrays converted({&point, 1});
  if (!ProjectToPixels(context, descriptor, converted, {&z, 1}))
    return kFailedPoint;
  return {converted.x.front(), converted.y.front()};
}

// Borders count as covered: a width of 640 accepts X from -0.5 to 639.5.
bool WorldView::Covers(Point2d imagePoint) const {
  const Point2d high = LastPixel() + kHalfPixel;
  return imagePoint.x >= -kHalfPixel.x && imagePoint.x <= high.x && imagePoint.y >= -kHalfPixel.y &&
         imagePoint.y <= high.y;
}

}  // namespace qvl::cal
