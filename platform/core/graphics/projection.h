// Within the core: from a primitive's coordinates to the pixels of its destination.
#pragma once

#include <span>
#include <vector>

#include "platform/core/graphics/canvas.h"

namespace qvl::graphics {

// World units go through the image's own calibration; then come the context's offset and zoom.
class Projection {
 public:
  Projection(const core::ImageBufferInfo& image, const Settings& settings);

  // A point without an image is not usable.
  std::vector<Position> Map(std::span<const Position> points) const;
  Position Map(Position point) const { return Map({&point, 1}).front(); }

  // The lines' images as straight pieces in no particular order, less the parts that have no image.
  std::vector<Segment> Trace(std::span<const Segment> lines) const;

  // The unit vector along which the image of a ray leaves the image of its origin; not usable without one.
  Position DirectionAt(Position origin, Position direction) const;

 private:
  struct Piece;

  std::vector<Segment> MapEnds(std::span<const Segment> lines) const;
  bool IsStraightEnough(Segment chord, Position middle) const;

  core::ImageBufferInfo image_;
  Settings settings_;
  bool calibrated_;
};

}  // namespace qvl::graphics
