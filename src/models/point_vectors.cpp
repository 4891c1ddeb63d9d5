#include "models/point_vectors.h"

#include <algorithm>
#include <cmath>

#include "api/context/types.h"
#include "models/camera/lens.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "models/point_vectors.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#ifndef QVL_POINT_VECTORS_ONCE
#define QVL_POINT_VECTORS_ONCE
namespace qvl::cal {
namespace {

// Where a job's points are, and where they go.
struct PointArrays {
  const double* x;
  const double* y;
  double* outX;
  double* outY;
  int64_t count;
  bool sourcePairs;  // x holds x, y pairs and y is x + 1; else both have stride 1
  bool destinationPairs;
};

// What a vector road refused: every point, and among them those refused only for an answer that was not
// finite.
struct Refusals {
  int64_t all = 0;
  int64_t notFinite = 0;
};

struct Span {
  const double* first;
  const double* end;
  bool Overlaps(Span other) const { return first < other.end && other.first < end; }
};

// Pairs, or stride 1; nothing for any other layout.
std::optional<bool> PairsOf(const double* x, const double* y, int64_t stride) {
  if (stride == 1)
    return false;
  if (stride == 2 && y == x + 1)
    return true;
  return std::nullopt;
}

// A destination array may be its source array, in the same layout, or lie apart from every source array:
// only then does reading a vector before writing it give what a point at a time gives.
std::optional<PointArrays> VectorArrays(const PointListJob& job) {
  if (job.destinationAngle || !job.destinationX || !job.destinationY || !job.sourceX || !job.sourceY ||
      job.count <= 0)
    return std::nullopt;
  const std::optional<bool> sourcePairs = PairsOf(job.sourceX, job.sourceY, job.sourceStride);
  const std::optional<bool> destinationPairs =
      PairsOf(job.destinationX, job.destinationY, job.destinationStride);
  if (!sourcePairs || !destinationPairs)
    return std::nullopt;

  const auto spans = [count = job.count](const double* x, const double* y, bool pairs) {
    return pairs ? std::pair{Span{x, x + 2 * count}, Span{x, x + 2 * count}}
                 : std::pair{Span{x, x + count}, Span{y, y + count}};
  };
  const auto [sourceX, sourceY] = spans(job.sourceX, job.sourceY, *sourcePairs);
  const auto [outX, outY] = spans(job.destinationX, job.destinationY, *destinationPairs);
  const bool inPlace = *sourcePairs == *destinationPairs && job.destinationX == job.sourceX &&
                       (*sourcePairs || job.destinationY == job.sourceY);
  const bool apart = !outX.Overlaps(sourceX) && !outX.Overlaps(sourceY) && !outY.Overlaps(sourceX) &&
                     !outY.Overlaps(sourceY) && (*destinationPairs || !outX.Overlaps(outY));
  if (!inPlace && !apart)
    return std::nullopt;
  return PointArrays{job.sourceX, job.sourceY,  job.destinationX, job.destinationY,
                     job.count,   *sourcePairs, *destinationPairs};
}

}  // namespace
}  // namespace qvl::cal
#endif

HWY_BEFORE_NAMESPACE();
namespace qvl::cal::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

using Doubles = hn::ScalableTag<double>;
using Vector = hn::Vec<Doubles>;
using Mask = hn::Mask<Doubles>;

constexpr size_t kMostLanes = HWY_MAX_BYTES / sizeof(double);

HWY_INLINE Vector Splat(double value) { return hn::Set(Doubles(), value); }

// Runs convert(x, y, outX, outY) -> refused lanes over the arrays, a vector at a time. The last few points
// go through a vector of copies, padded with the last point, so that they too take the vector's operations.
// A lane whose answer is not finite is refused as well (finite_answers.h), in the registers that hold it.
template <bool kSourcePairs, bool kDestinationPairs, typename Convert>
Refusals ConvertVectors(const PointArrays arrays, const Convert& convert) {
  const Doubles d;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  const Vector failed = Splat(kUnconvertible);
  Refusals refusals;
  // The lanes of `points` that the kernel refused, or whose answer is an infinity or a NaN, are counted, and
  // every such lane gets kUnconvertible. v - v is 0 for a number and NaN for the others.
  const auto finish = [&](Mask refused, Mask points, Vector& x, Vector& y) HWY_ATTR {
    const Vector zeroOrNan = hn::Add(hn::Sub(x, x), hn::Sub(y, y));
    const Mask notFinite = hn::IsNaN(zeroOrNan);
    if (HWY_UNLIKELY(!hn::AllFalse(d, notFinite))) {
      refusals.notFinite +=
          static_cast<int64_t>(hn::CountTrue(d, hn::And(hn::AndNot(refused, notFinite), points)));
      refused = hn::Or(refused, notFinite);
    }
    refusals.all += static_cast<int64_t>(hn::CountTrue(d, hn::And(refused, points)));
    x = hn::IfThenElse(refused, failed, x);
    y = hn::IfThenElse(refused, failed, y);
  };

  const Mask everyLane = hn::FirstN(d, static_cast<size_t>(lanes));
  int64_t i = 0;
  for (; i + lanes <= arrays.count; i += lanes) {
    Vector x, y, outX, outY;
    if constexpr (kSourcePairs) {
      hn::LoadInterleaved2(d, arrays.x + 2 * i, x, y);
    } else {
      x = hn::LoadU(d, arrays.x + i);
      y = hn::LoadU(d, arrays.y + i);
    }
    finish(convert(x, y, outX, outY), everyLane, outX, outY);
    if constexpr (kDestinationPairs) {
      hn::StoreInterleaved2(outX, outY, d, arrays.outX + 2 * i);
    } else {
      hn::StoreU(outX, d, arrays.outX + i);
      hn::StoreU(outY, d, arrays.outY + i);
    }
  }

  const int64_t rest = arrays.count - i;
  if (rest == 0)
    return refusals;
  HWY_ALIGN double x[kMostLanes], y[kMostLanes], outX[kMostLanes], outY[kMostLanes];
  const int64_t stride = kSourcePairs ? 2 : 1;
  for (int64_t lane = 0; lane < lanes; ++lane) {
    const int64_t point = i + std::min(lane, rest - 1);
    x[lane] = arrays.x[point * stride];
    y[lane] = arrays.y[point * stride];
  }
  Vector resultX, resultY;
  finish(convert(hn::Load(d, x), hn::Load(d, y), resultX, resultY), hn::FirstN(d, static_cast<size_t>(rest)),
         resultX, resultY);
  hn::Store(resultX, d, outX);
  hn::Store(resultY, d, outY);
  const int64_t outStride = kDestinationPairs ? 2 : 1;
  for (int64_t lane = 0; lane < rest; ++lane) {
    arrays.outX[(i + lane) * outStride] = outX[lane];
    arrays.outY[(i + lane) * outStride] = outY[lane];
  }
  return refusals;
}

template <typename Convert>
Refusals ConvertArrays(const PointArrays& arrays, const Convert& convert) {
  if (arrays.sourcePairs)
    return arrays.destinationPairs ? ConvertVectors<true, true>(arrays, convert)
                                   : ConvertVectors<true, false>(arrays, convert);
  return arrays.destinationPairs ? ConvertVectors<false, true>(arrays, convert)
                                 : ConvertVectors<false, false>(arrays, convert);
}

// (m0 x + m1 y) + m2 over w = (m6 x + m7 y) + m8, as ApplyMatrix3x3 sums it.
template <bool kAcceptsBehind>
Refusals Perspective(const PointArrays& arrays, const Homography& homography) {
  // A copy, which no store to the arrays can change, so that the loop keeps it in registers.
  const Matrix3x3 m = homography.matrix;
  const Vector minimumW = Splat(homography.minimumW), behindW = Splat(-homography.minimumW);
  return ConvertArrays(arrays, [&](Vector x, Vector y, Vector& outX, Vector& outY) HWY_ATTR {
    const auto row = [&](int r) HWY_ATTR {
      return hn::Add(hn::Add(hn::Mul(Splat(m[3 * r]), x), hn::Mul(Splat(m[3 * r + 1]), y)),
                     Splat(m[3 * r + 2]));
    };
    const Vector w = row(2);
    const Mask accepted = kAcceptsBehind ? hn::Or(hn::Ge(w, minimumW), hn::Le(w, behindW))
                                         : hn::And(hn::Ge(w, minimumW), hn::Gt(w, hn::Zero(Doubles())));
    outX = hn::Div(row(0), w);
    outY = hn::Div(row(1), w);
    return hn::Not(accepted);
  });
}

// ApplyPlanarTransform, which refuses nothing.
Refusals Planar(const PointArrays& arrays, const PlanarTransform2x3& transform) {
  const PlanarTransform2x3 m = transform;  // a copy, as in Perspective
  return ConvertArrays(arrays, [&](Vector x, Vector y, Vector& outX, Vector& outY) HWY_ATTR {
    outX = hn::Add(hn::Add(hn::Mul(Splat(m.m00), x), hn::Mul(Splat(m.m01), y)), Splat(m.m02));
    outY = hn::Add(hn::Add(hn::Mul(Splat(m.m10), x), hn::Mul(Splat(m.m11), y)), Splat(m.m12));
    return hn::FirstN(Doubles(), 0);
  });
}

// PixelToWorldKernel's intersection of the ray with the plane.
Refusals CameraRays(const PointArrays& arrays, const CameraIntrinsics& intrinsics, const RigidPose& pose,
                    bool inFrontOnly) {
  const std::array<double, 9> r = pose.rotation;  // copies, as in Perspective
  const Point3d eye = pose.translation;
  const Point2d centre = intrinsics.principalPoint;
  const Vector one = Splat(1), grazing = Splat(kGrazingSineSquared),
               distortion = Splat(intrinsics.distortion);
  const Vector inverseFocalX = Splat(1 / intrinsics.focal.x), inverseFocalY = Splat(1 / intrinsics.focal.y);
  const Vector negativeEyeZ = Splat(-eye.z);
  return ConvertArrays(arrays, [&](Vector x, Vector y, Vector& outX, Vector& outY) HWY_ATTR {
    const Vector centredX = hn::Mul(hn::Sub(x, Splat(centre.x)), inverseFocalX);
    const Vector centredY = hn::Mul(hn::Sub(y, Splat(centre.y)), inverseFocalY);
    const Vector lens =
        hn::Add(one, hn::Mul(distortion, hn::Add(hn::Mul(centredX, centredX), hn::Mul(centredY, centredY))));
    const Vector idealX = hn::Mul(lens, centredX), idealY = hn::Mul(lens, centredY);
    const auto row = [&](int i) HWY_ATTR {
      return hn::Add(hn::Add(hn::Mul(Splat(r[3 * i]), idealX), hn::Mul(Splat(r[3 * i + 1]), idealY)),
                     Splat(r[3 * i + 2]));
    };
    const Vector rayX = row(0), rayY = row(1), rayZ = row(2);
    const Vector depth = hn::Div(negativeEyeZ, rayZ);
    const Vector squaredIdeal = hn::Add(hn::Mul(idealX, idealX), hn::Mul(idealY, idealY));
    Mask seen = hn::Gt(hn::Mul(rayZ, rayZ), hn::Mul(hn::Add(squaredIdeal, one), grazing));
    if (inFrontOnly)
      seen = hn::And(seen, hn::Gt(depth, hn::Zero(Doubles())));
    outX = hn::Add(Splat(eye.x), hn::Mul(depth, rayX));
    outY = hn::Add(Splat(eye.y), hn::Mul(depth, rayY));
    return hn::Not(seen);
  });
}

// SolveDistortion's steps for the lanes that need them, in its order. Nothing if they do not converge.
HWY_INLINE std::optional<Vector> SolveDistortions(Vector c, Mask solved) {
  const Doubles d;
  const Vector one = Splat(1), two = Splat(2), three = Splat(3), tolerance = Splat(kDistortionTolerance);
  Vector numerator = hn::Add(one, hn::Mul(two, c)), denominator = hn::Add(one, hn::Mul(three, c));
  for (int step = 0; step < kFractionSteps; ++step) {
    const Vector curvature = hn::Mul(hn::Mul(c, numerator), numerator);
    const Vector squared = hn::Mul(denominator, denominator);
    numerator = hn::Add(hn::Mul(squared, denominator), hn::Mul(hn::Mul(two, curvature), numerator));
    denominator = hn::Mul(denominator, hn::Add(squared, hn::Mul(three, curvature)));
  }
  Vector s = hn::Div(numerator, denominator);
  constexpr int kMostSteps = 64;
  for (int step = 0; step < kMostSteps; ++step) {
    const Vector cubed = hn::Mul(hn::Mul(hn::Mul(c, s), s), s);
    const Mask open = hn::And(solved, hn::Gt(hn::Abs(hn::Sub(hn::Add(s, cubed), one)), tolerance));
    if (hn::AllFalse(d, open))
      return s;
    const Vector next = hn::Div(hn::Add(one, hn::Mul(hn::Mul(hn::Mul(hn::Mul(two, c), s), s), s)),
                                hn::Add(one, hn::Mul(hn::Mul(hn::Mul(three, c), s), s)));
    s = hn::IfThenElse(open, next, s);
  }
  return std::nullopt;
}

// The camera's projection. A vector that holds a lens term beyond the range of the Newton steps goes through
// the scalar kernel instead.
Refusals Camera(const PointArrays& arrays, const CameraIntrinsics& intrinsics, const RigidPose& pose,
                bool inFrontOnly) {
  const WorldToPixelKernel scalar(intrinsics, pose);
  const Doubles d;
  const std::array<double, 9> r = pose.rotation;  // copies, as in Perspective
  const Point2d focal = intrinsics.focal, centre = intrinsics.principalPoint;
  // The world's z is 0, and r2 0 may be -0: it is kept, as the scalar sum has it.
  const Point3d unrotatedZ{r[2] * 0.0, r[5] * 0.0, r[8] * 0.0};
  const Vector zero = hn::Zero(d), one = Splat(1);
  const double translation[] = {pose.translation.x, pose.translation.y, pose.translation.z};
  const Vector grazing = Splat(kGrazingSineSquared), distortion = Splat(intrinsics.distortion);
  return ConvertArrays(arrays, [&](Vector x, Vector y, Vector& outX, Vector& outY) HWY_ATTR {
    const auto row = [&](int i, double z) HWY_ATTR {
      const Vector rotated =
          hn::Add(hn::Add(hn::Mul(Splat(r[3 * i]), x), hn::Mul(Splat(r[3 * i + 1]), y)), Splat(z));
      return hn::Add(rotated, Splat(translation[i]));
    };
    const Vector px = row(0, unrotatedZ.x), py = row(1, unrotatedZ.y), pz = row(2, unrotatedZ.z);
    const Vector squaredLength = hn::Add(hn::Add(hn::Mul(px, px), hn::Mul(py, py)), hn::Mul(pz, pz));
    Mask seen = hn::Gt(hn::Mul(pz, pz), hn::Mul(squaredLength, grazing));
    if (inFrontOnly)
      seen = hn::And(seen, hn::Gt(pz, zero));

    const Vector inverseZ = hn::Div(one, pz);
    const Vector idealX = hn::Mul(inverseZ, px), idealY = hn::Mul(inverseZ, py);
    const Vector c = hn::Mul(distortion, hn::Add(hn::Mul(idealX, idealX), hn::Mul(idealY, idealY)));
    const Vector onAxis = Splat(kNearAxis);
    const Mask undistorted =
        hn::Or(hn::Lt(hn::Abs(c), Splat(kNegligibleDistortion)),
               hn::And(hn::Lt(hn::Abs(idealX), onAxis), hn::Lt(hn::Abs(idealY), onAxis)));
    const Mask solved = hn::AndNot(undistorted, seen);
    const Mask iterated =
        hn::And(hn::Gt(c, Splat(kLowestIteratedDistortion)), hn::Lt(c, Splat(kHighestIteratedDistortion)));
    std::optional<Vector> s;
    if (HWY_LIKELY(hn::AllFalse(d, hn::AndNot(iterated, solved))))
      s = SolveDistortions(c, solved);
    if (HWY_UNLIKELY(!s)) {
      HWY_ALIGN double xs[kMostLanes], ys[kMostLanes], resultX[kMostLanes], resultY[kMostLanes];
      HWY_ALIGN double refusedLanes[kMostLanes];
      hn::Store(x, d, xs);
      hn::Store(y, d, ys);
      for (size_t lane = 0; lane < hn::Lanes(d); ++lane) {
        const Point2d world{xs[lane], ys[lane]};
        const std::optional<Point2d> pixel =
            inFrontOnly ? scalar.WorldToPixelPointInFront(world) : scalar.WorldToPixelPoint(world);
        resultX[lane] = pixel ? pixel->x : 0;
        resultY[lane] = pixel ? pixel->y : 0;
        refusedLanes[lane] = pixel ? 0 : 1;
      }
      outX = hn::Load(d, resultX);
      outY = hn::Load(d, resultY);
      return hn::Gt(hn::Load(d, refusedLanes), zero);
    }

    const Vector observedX = hn::IfThenElse(undistorted, idealX, hn::Mul(*s, idealX));
    const Vector observedY = hn::IfThenElse(undistorted, idealY, hn::Mul(*s, idealY));
    outX = hn::Add(hn::Mul(observedX, Splat(focal.x)), Splat(centre.x));
    outY = hn::Add(hn::Mul(observedY, Splat(focal.y)), Splat(centre.y));
    return hn::Not(seen);
  });
}

// Highway dispatches on plain names.
Refusals PerspectiveArrays(const PointArrays& arrays, const Homography& homography, bool acceptsBehind) {
  // Two loops, so that neither tests the option.
  return acceptsBehind ? Perspective<true>(arrays, homography) : Perspective<false>(arrays, homography);
}

Refusals PlanarArrays(const PointArrays& arrays, const PlanarTransform2x3& transform) {
  return Planar(arrays, transform);
}

Refusals CameraArrays(const PointArrays& arrays, const CameraIntrinsics& intrinsics, const RigidPose& pose,
                      bool inFrontOnly) {
  return Camera(arrays, intrinsics, pose, inFrontOnly);
}

Refusals CameraRayArrays(const PointArrays& arrays, const CameraIntrinsics& intrinsics, const RigidPose& pose,
                         bool inFrontOnly) {
  return CameraRays(arrays, intrinsics, pose, inFrontOnly);
}

}  // namespace
}  // namespace qvl::cal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::cal {

HWY_EXPORT(PerspectiveArrays);
HWY_EXPORT(PlanarArrays);
HWY_EXPORT(CameraArrays);
HWY_EXPORT(CameraRayArrays);

namespace {

int64_t Report(const PointListJob& job, Refusals refusals) {
  if (job.nonFiniteCount)
    *job.nonFiniteCount += refusals.notFinite;
  return refusals.all;
}

}  // namespace

std::optional<int64_t> ConvertPerspectiveList(const PointListJob& job, const Homography& homography,
                                              bool acceptsBehind) {
  const std::optional<PointArrays> arrays = VectorArrays(job);
  if (!arrays)
    return std::nullopt;
  return Report(job, HWY_DYNAMIC_DISPATCH(PerspectiveArrays)(*arrays, homography, acceptsBehind));
}

std::optional<int64_t> ConvertPlanarList(const PointListJob& job, const PlanarTransform2x3& transform) {
  const std::optional<PointArrays> arrays = VectorArrays(job);
  if (!arrays)
    return std::nullopt;
  return Report(job, HWY_DYNAMIC_DISPATCH(PlanarArrays)(*arrays, transform));
}

std::optional<int64_t> ProjectCameraList(const PointListJob& job, const CameraIntrinsics& intrinsics,
                                         const RigidPose& worldToCamera, bool inFrontOnly) {
  const std::optional<PointArrays> arrays = VectorArrays(job);
  if (!arrays)
    return std::nullopt;
  return Report(job, HWY_DYNAMIC_DISPATCH(CameraArrays)(*arrays, intrinsics, worldToCamera, inFrontOnly));
}

std::optional<int64_t> UnprojectCameraList(const PointListJob& job, const CameraIntrinsics& intrinsics,
                                           const RigidPose& cameraToWorld, bool inFrontOnly) {
  const std::optional<PointArrays> arrays = VectorArrays(job);
  if (!arrays)
    return std::nullopt;
  return Report(job, HWY_DYNAMIC_DISPATCH(CameraRayArrays)(*arrays, intrinsics, cameraToWorld, inFrontOnly));
}

}  // namespace qvl::cal
#endif
