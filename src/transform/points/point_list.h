// Conversion of 2D points, and of angles attached to them, between pixels and the relative plane Z = 0.
//
// A null descriptor means the context's own. An uncalibrated context copies its input. A point that cannot
// be converted gets kUnconvertible in every output: one that the model refuses, and one whose outputs would
// not all be finite. Everything here may work in place, and from several
// threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "api/context/types.h"
#include "foundation/point.h"

namespace qvl::cal {

class CCalibrationContext;
struct ImageCalibrationDescriptor;

inline constexpr int64_t kPointOptionBits = Q_REJECT_BEHIND | Q_REJECT_OUTSIDE;
inline constexpr int64_t kPointLayoutBits = Q_POINT_PAIRS | Q_POINT_ANGLE_TRIPLES | Q_POINT_PAIRS_AND_ANGLES;

// For a transformation type without its options and layout.
constexpr Direction DirectionOf(int64_t bits) {
  return bits == Q_FROM_PIXELS ? Direction::PixelToWorld : Direction::WorldToPixel;
}

// `type` is a direction plus options and a layout, as QcalTransformCoordinateList takes it. Positions are
// skipped when destinationX is null, and angles (degrees) unless both angle arrays are given. Returns the
// number of points that could not be converted.
int64_t TransformPointList2dWithAngles(const CCalibrationContext& context, int64_t type,
                                       const ImageCalibrationDescriptor* descriptor, int64_t count,
                                       const double* sourceX, const double* sourceY,
                                       const double* sourceAngle, double* destinationX, double* destinationY,
                                       double* destinationAngle);

int64_t TransformPointList2d(const CCalibrationContext& context, int64_t type,
                             const ImageCalibrationDescriptor* descriptor, int64_t count,
                             const double* sourceX, const double* sourceY, double* destinationX,
                             double* destinationY);

// The same for the module's own points. The destination is as long as the source.
int64_t TransformPoints(const CCalibrationContext& context, Direction direction,
                        const ImageCalibrationDescriptor* descriptor, std::span<const Point2d> source,
                        std::span<Point2d> destination, int64_t options = Q_REJECT_BEHIND);

// The same, but returns only how many of the points came out of the model or the planar transform as an
// infinity or a NaN, which a sound calibration never gives. They are kUnconvertible in the destination, like
// the points that the model refused.
int64_t CountNonFiniteConversions(const CCalibrationContext& context, Direction direction,
                                  const ImageCalibrationDescriptor* descriptor,
                                  std::span<const Point2d> source, std::span<Point2d> destination,
                                  int64_t options);

std::optional<Point2d> TransformPoint(const CCalibrationContext& context, Direction direction,
                                      const ImageCalibrationDescriptor* descriptor, Point2d point,
                                      int64_t options = Q_REJECT_BEHIND);

constexpr bool IsConverted(Point2d point) { return point.x != kUnconvertible || point.y != kUnconvertible; }

// An angle through a descriptor of constant pixel size, in [0, 360). The direction that an angle a stands for
// is (cos a, -sin a).
double TransformAngleByDescriptor(Direction direction, const ImageCalibrationDescriptor& descriptor,
                                  double degrees);

// The descriptor to convert with. An image that was associated before its context was calibrated or loaded
// may lack what the model needs; then this is a copy in `storage`, which has the context's coordinate systems
// for a 3D model and the planar transforms of a uniform one.
const ImageCalibrationDescriptor& DescriptorForModel(const CCalibrationContext& context,
                                                     const ImageCalibrationDescriptor& descriptor,
                                                     std::optional<ImageCalibrationDescriptor>& storage);

}  // namespace qvl::cal
