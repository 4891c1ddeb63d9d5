#pragma once

// The loop behind every model's TransformCoordinateList.

#include <cmath>
#include <cstdint>
#include <optional>

#include "api/context/model_jobs.h"
#include "foundation/point.h"
#include "numeric/angle.h"

namespace qvl::cal {

// A point, and a vector of any length attached to it.
struct DirectedPoint {
  Point2d point;
  Point2d direction;
};

// Angles count counter-clockwise on an image whose y axis points down.
inline Point2d DirectionOfAngle(double degrees) {
  return {std::cos(DegreesToRadians(degrees)), -std::sin(DegreesToRadians(degrees))};
}

inline double AngleOfDirection(Point2d direction) {
  return NormalizeAngle360(Atan2Degrees({direction.x, -direction.y}));
}

// The kernels take a Point2d, and a DirectedPoint with a unit direction, and return the same as an optional.
// Everything is passed by value, so that the compiler knows that no output overwrites it. Returns the number
// of points that a kernel refused.
template <typename PointKernel, typename DirectedKernel>
int64_t ConvertPointList(const PointListJob job, const PointKernel convertPoint,
                         const DirectedKernel convertDirected) {
  constexpr Point2d kFailed{kUnconvertible, kUnconvertible};
  const auto load = [&job](int64_t i) {
    return Point2d{job.sourceX[i * job.sourceStride], job.sourceY[i * job.sourceStride]};
  };
  const auto store = [&job](int64_t i, Point2d point) {
    job.destinationX[i * job.destinationStride] = point.x;
    job.destinationY[i * job.destinationStride] = point.y;
  };

  int64_t failures = 0;
  if (job.destinationAngle) {
    for (int64_t i = 0; i < job.count; ++i) {
      const std::optional<DirectedPoint> result = convertDirected(
          DirectedPoint{load(i), DirectionOfAngle(job.sourceAngle[i * job.sourceAngleStride])});
      failures += !result;
      if (job.destinationX)
        store(i, result ? result->point : kFailed);
      job.destinationAngle[i * job.destinationAngleStride] =
          result ? AngleOfDirection(result->direction) : kUnconvertible;
    }
  } else if (job.destinationX) {
    for (int64_t i = 0; i < job.count; ++i) {
      if (const std::optional<Point2d> result = convertPoint(load(i))) {
        store(i, *result);
      } else {
        store(i, kFailed);
        ++failures;
      }
    }
  }
  return failures;
}

}  // namespace qvl::cal
