#pragma once

#include <cstdint>
#include <span>

#include "api/context/context.h"
#include "foundation/point.h"

namespace qvl::cal {

// The part of an image that a destination, the display, shows.
struct Viewport {
  static Viewport Of(QVL_ID graphicsId);

  Point2d offset;      // in image pixels
  Point2d zoom{1, 1};  // display pixels per image pixel
};

Point2d DisplayToImage(const Viewport& viewport, Point2d display);

// How a destination shows the plane Z = 0 of the coordinate system being drawn, which is the descriptor's
// relative system. A point that cannot be converted becomes kUnconvertible.
struct WorldView {
  void ImageToWorld(std::span<Point2d> points) const;
  Point2d WorldToImage(Point2d point) const;

  // Only then is there a Z axis, and only then may a point above the plane be converted.
  bool HasDepth() const { return context.model->Supports3d() && !descriptor.constantPixelSize; }
  Point2d WorldToImage(Point2d point, double z) const;

  // The centre of the display's last pixel, in display pixels.
  Point2d LastPixel() const { return {static_cast<double>(width - 1), static_cast<double>(height - 1)}; }
  // Whether an image point lies on the destination's pixels, whatever part of them the viewport shows.
  bool Covers(Point2d imagePoint) const;

  const CCalibrationContext& context;
  const ImageCalibrationDescriptor& descriptor;
  int64_t width;  // of the display
  int64_t height;
  Viewport viewport;
};

}  // namespace qvl::cal
