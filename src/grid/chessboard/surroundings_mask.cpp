#include "grid/chessboard/surroundings_mask.h"

#include <cmath>
#include <cstdint>

#include "platform/core/buffer_copy.h"

namespace qvl::cal::grid {
namespace {

constexpr double kMaskEnlargement = 2.5;  // the mask ends three quarters of the way through the neighbours

}  // namespace

SurroundingsMask::SurroundingsMask() : pen_(CGraphicsContextHolder::Create()) {
  pen_.SetGraphicsControl(graphics::Control::Color, core::PackColor(UINT8_MAX, UINT8_MAX, UINT8_MAX));
}

void SurroundingsMask::Draw(const ChessboardSquare& square, Point2d offset,
                            const core::ImageBufferInfo& mask) {
  const auto enlarge = [shaved = static_cast<double>(square.iterationCount)](double distance) {
    return kMaskEnlargement * (distance <= 0 ? distance - shaved : distance + shaved);
  };
  const Point2d centre = square.centre - offset;
  const auto outlinePoint = [&](Point2d point) {
    return Point2d{centre.x + enlarge(point.x - square.centre.x),
                   centre.y + enlarge(point.y - square.centre.y)};
  };

  // Each point is joined to the next, the last to the first. The lines paint one colour, so they go in one
  // call.
  const size_t count = square.contour.size();
  for (std::vector<double>* coordinates : {&startX_, &startY_, &endX_, &endY_})
    coordinates->resize(count);
  for (size_t i = 0; i < count; ++i) {
    const Point2d from = outlinePoint(square.contour[i]);
    const Point2d to = outlinePoint(square.contour[(i + 1) % count]);
    startX_[i] = from.x;
    startY_[i] = from.y;
    endX_[i] = to.x;
    endY_[i] = to.y;
  }
  core::FillBuffer(mask, 0);
  graphics::DrawSegments(pen_.id(), mask.id, {startX_, startY_}, {endX_, endY_});
  graphics::FloodFill(pen_.id(), mask.id, std::trunc(centre.x + 0.5), std::trunc(centre.y + 0.5));
}

}  // namespace qvl::cal::grid
