// What the drawings have in common.
#pragma once

#include <span>
#include <vector>

#include "api/context/resolve.h"
#include "foundation/point.h"
#include "platform/core/graphics/graphics.h"

namespace qvl::cal {

// Points in the form that the graphics primitives take.
struct CoordinateArrays {
  CoordinateArrays() = default;
  explicit CoordinateArrays(std::span<const Point2d> points);

  void Add(Point2d point);
  operator graphics::Points() const { return {x, y}; }

  std::vector<double> x, y;
};

struct SegmentArrays {
  void Add(Point2d start, Point2d end);

  CoordinateArrays starts, ends;
};

// A drawing's own copy of the descriptor that the object's points are converted with.
ImageCalibrationDescriptor DrawingDescriptorOf(const ResolvedCalibration& object);

// These report why they return false.
bool CheckCalibratedForDrawing(const CCalibrationContext& context);

// Moves the relative system of a drawing's own copy of a descriptor. A model without depth, or a constant
// pixel size, can only follow a move within the plane.
bool PoseDrawingDescriptor(const CCalibrationContext& context, ImageCalibrationDescriptor& descriptor,
                           const RigidPose& pose);

// From the descriptor's relative system to pixels, in place. A point behind the camera gets kUnconvertible.
bool ProjectToPixels(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor,
                     CoordinateArrays& points, std::span<const double> z);

}  // namespace qvl::cal
