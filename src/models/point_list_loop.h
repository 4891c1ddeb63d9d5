#pragma once

// The loop behind every model's TransformCoordinateList.

#include <cmath>
#include <cstdint>
#include <optional>

#include "api/context/finite_answers.h"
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
// Everything is passed by value, so that the compiler knows that no output overwrites it. A point whose
// written values are not all finite is refused as well (finite_answers.h). Returns the number of points
// refused, and adds those refused only for that to the job's nonFiniteCount.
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
  int64_t notFinite = 0;
  if (job.destinationAngle) {
    for (int64_t i = 0; i < job.count; ++i) {
      const std::optional<DirectedPoint> result = convertDirected(
          DirectedPoint{load(i), DirectionOfAngle(job.sourceAngle[i * job.sourceAngleStride])});
      const double angle = result ? AngleOfDirection(result->direction) : kUnconvertible;
      const bool answered = result && std::isfinite(angle) &&
                            (!job.destinationX || AreFinite(result->point.x, result->point.y));
      failures += !answered;
      notFinite += result && !answered;
      if (job.destinationX)
        store(i, answered ? result->point : kFailed);
      job.destinationAngle[i * job.destinationAngleStride] = answered ? angle : kUnconvertible;
    }
  } else if (job.destinationX) {
    for (int64_t i = 0; i < job.count; ++i) {
      const std::optional<Point2d> result = convertPoint(load(i));
      if (result && AreFinite(result->x, result->y)) {
        store(i, *result);
      } else {
        store(i, kFailed);
        ++failures;
        notFinite += result.has_value();
      }
    }
  }
  if (job.nonFiniteCount)
    *job.nonFiniteCount += notFinite;
  return failures;
}

}  // namespace qvl::cal
