// The conversions between two kinds of coordinates, which TransformPointsDispatch chooses from. Each returns
// false after reporting an error. What a conversion does to one point is its kernel: a function object, made
// once for the list, that several threads may call at once.
#pragma once

#include <cstdint>
#include <optional>

#include "api/context/context.h"
#include "models/camera/projection.h"
#include "models/model_3d.h"
#include "transform/points/parallel_runner.h"
#include "transform/points/transform_job.h"

namespace qvl::cal {

// A job with its arrays.
struct PointTransfer : TransformJob {
  int64_t count = 0;
  const double* sourceX = nullptr;
  const double* sourceY = nullptr;
  const double* sourceZ = nullptr;
  double* destinationX = nullptr;
  double* destinationY = nullptr;
  double* destinationZ = nullptr;

  Point3d Read(int64_t i) const { return {sourceX[i], sourceY[i], sourceZ ? sourceZ[i] : 0}; }

  void Write(int64_t i, Point2d point) const {
    destinationX[i] = point.x;
    destinationY[i] = point.y;
  }

  void Write(int64_t i, Point3d point) const {
    Write(i, Point2d{point.x, point.y});
    if (destinationZ)
      destinationZ[i] = point.z;
  }

  void WriteFailure(int64_t i) const { Write(i, Point3d{kUnconvertible, kUnconvertible, kUnconvertible}); }

  // Writes kernel(point) for every source point, from several threads when the list is long.
  template <typename Kernel>
  void ConvertAll(tasks::PointOperation operation, Kernel kernel) const {
    ParallelPointRunner(count, operation, [&](IndexRange block) {
      for (int64_t i = block.start; i < block.start + block.length; ++i)
        Write(i, kernel(Read(i)));
    });
  }

  // The same for a kernel that returns an optional point. Its failures are counted.
  template <typename Kernel>
  void ConvertOrReject(tasks::PointOperation operation, Kernel kernel) {
    failedCount += CountingPointRunner(count, operation, [&](IndexRange block) {
      int64_t failures = 0;
      for (int64_t i = block.start; i < block.start + block.length; ++i) {
        if (const auto point = kernel(Read(i))) {
          Write(i, *point);
        } else {
          WriteFailure(i);
          ++failures;
        }
      }
      return failures;
    });
  }

  // Hands (x, y) to a 2D model, which writes the destination's X and Y.
  void ConvertWithModel(const TransformSide& pixelSide, Direction direction, const double* x,
                        const double* y);

  // These check nothing unless parameter checking is on.
  bool CheckSourceZIsZero() const;
  bool CheckZMayBeDropped(const RigidPose& toDestination) const;
  bool CheckSourceIsOnPlane(const RigidPose& toRelative) const;
};

// An image that was associated before its 3D context was calibrated does not know where the camera is.
bool CheckCameraIsPlaced(const TransformSide& pixelSide);

// Whether a pixel side has rays: a camera system and, unless it is corrected, a 3D model.
bool CheckHasCamera(const TransformSide& pixelSide);

// A pixel side stands for its descriptor's relative system, in whose plane Z = 0 its points lie.
inline TransformSide InSystem(TransformSide side, CoordinateSystemValue system) {
  side.system = system;
  return side;
}
inline TransformSide RelativeOf(const TransformSide& side) {
  return InSystem(side, CoordinateSystemValue::Relative);
}
inline TransformSide CameraOf(const TransformSide& side) {
  return InSystem(side, CoordinateSystemValue::Camera);
}

// The same system of the same descriptor, between which nothing moves.
inline bool IsSameSystem(const TransformSide& a, const TransformSide& b) {
  return a.descriptor == b.descriptor && a.system == b.system;
}

inline RigidPose PoseBetween(const TransformSide& from, const TransformSide& to) {
  return GetSystemToSystemPose(*from.descriptor, from.system, *to.descriptor, to.system);
}

constexpr Point2d WithoutZ(Point3d point) { return {point.x, point.y}; }
constexpr Point3d WithZ(Point2d point, double z) { return {point.x, point.y, z}; }

// The multiple of `ray` that leads from `height` above the plane Z = 0 into it, if there is one.
inline std::optional<double> StepsToPlane(double height, double rayZ, double squaredRayLength,
                                          bool rejectBehind) {
  const bool meetsPlane = height != 0 && rayZ != 0 && rayZ * rayZ >= squaredRayLength * kGrazingSineSquared;
  if (!meetsPlane || (rejectBehind && rayZ * height > 0))
    return std::nullopt;
  return -height / rayZ;
}

bool TransformGeneralPixelToWorld(PointTransfer& transfer);
bool TransformGeneralPixelToDirection(PointTransfer& transfer);
bool TransformCorrectedPixelToWorld(PointTransfer& transfer);
bool TransformCorrectedPixelToDirection(PointTransfer& transfer);

bool TransformWorldToGeneralPixel(PointTransfer& transfer);
bool TransformWorldToCorrectedPixel(PointTransfer& transfer);
bool TransformDirectionToGeneralPixel(PointTransfer& transfer);
bool TransformDirectionToCorrectedPixel(PointTransfer& transfer);

bool TransformDepthMapToWorld(PointTransfer& transfer);
bool TransformWorldToDepthMap(PointTransfer& transfer);

}  // namespace qvl::cal
