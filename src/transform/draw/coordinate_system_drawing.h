#pragma once

#include <string_view>

#include "foundation/graphics_holder.h"
#include "transform/draw/axes_layout.h"
#include "transform/draw/coordinate_system.h"

namespace qvl::cal {

// Puts the elements of one laid-out coordinate system into an image that carries the view's descriptor.
class CoordinateSystemDrawing {
 public:
  CoordinateSystemDrawing(QVL_ID graphicsId, QVL_ID image, const WorldView& view, const AxesLayout& layout,
                          const CoordinateSystemElements& elements)
      : graphics_(graphicsId), image_(image), view_(view), layout_(layout), elements_(elements) {}

  void Draw();

 private:
  // Unit steps in the plane, from each axis towards its label.
  struct LabelSides {
    Point2d x, y, z;
  };

  void DrawTickMarks() const;
  void DrawAxes();
  LabelSides ChooseLabelSides() const;
  void DrawZAxis(Point2d side) const;
  void DrawAxisLabels(const LabelSides& sides);
  void DrawLabelAt(Point2d onAxis, Point2d anchor, std::u16string_view text);
  void DrawLegend();

  // The image position of a point that is given in minor units from the crossing.
  Point2d Locate(Point2d point) const { return view_.WorldToImage(layout_.ToWorld(point)); }
  Point2d Locate(Point2d point, double z) const {
    return view_.WorldToImage(layout_.ToWorld(point), z * layout_.UnitZ());
  }

  CGraphicsContextHolder graphics_;
  QVL_ID image_;
  const WorldView& view_;
  const AxesLayout& layout_;
  CoordinateSystemElements elements_;
};

}  // namespace qvl::cal
