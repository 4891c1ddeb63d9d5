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
template <bool kSourcePairs, bool kDestinationPairs, typename Convert>
int64_t ConvertVectors(const PointArrays& arrays, const Convert& convert) {
  const Doubles d;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  const Vector failed = Splat(kUnconvertible);
  int64_t refused = 0;
  const auto finish = [&](Mask refusals, Vector& x, Vector& y) HWY_ATTR {
    x = hn::IfThenElse(refusals, failed, x);
    y = hn::IfThenElse(refusals, failed, y);
  };

  int64_t i = 0;
  for (; i + lanes <= arrays.count; i += lanes) {
    Vector x, y, outX, outY;
    if constexpr (kSourcePairs) {
      hn::LoadInterleaved2(d, arrays.x + 2 * i, x, y);
    } else {
      x = hn::LoadU(d, arrays.x + i);
      y = hn::LoadU(d, arrays.y + i);
    }
    const Mask refusals = convert(x, y, outX, outY);
    refused += static_cast<int64_t>(hn::CountTrue(d, refusals));
    finish(refusals, outX, outY);
    if constexpr (kDestinationPairs) {
      hn::StoreInterleaved2(outX, outY, d, arrays.outX + 2 * i);
    } else {
      hn::StoreU(outX, d, arrays.outX + i);
      hn::StoreU(outY, d, arrays.outY + i);
    }
  }

  const int64_t rest = arrays.count - i;
  if (rest == 0)
    return refused;
  HWY_ALIGN double x[kMostLanes], y[kMostLanes], outX[kMostLanes], outY[kMostLanes];
  const int64_t stride = kSourcePairs ? 2 : 1;
  for (int64_t lane = 0; lane < lanes; ++lane) {
    const int64_t point = i + std::min(lane, rest - 1);
    x[lane] = arrays.x[point * stride];
    y[lane] = arrays.y[point * stride];
  }
  Vector resultX, resultY;
  const Mask refusals = hn::And(convert(hn::Load(d, x), hn::Load(d, y), resultX, resultY),
                                hn::FirstN(d, static_cast<size_t>(rest)));
  refused += static_cast<int64_t>(hn::CountTrue(d, refusals));
  finish(refusals, resultX, resultY);
  hn::Store(resultX, d, outX);
  hn::Store(resultY, d, outY);
  const int64_t outStride = kDestinationPairs ? 2 : 1;
  for (int64_t lane = 0; lane < rest; ++lane) {
    arrays.outX[(i + lane) * outStride] = outX[lane];
    arrays.outY[(i + lane) * outStride] = outY[lane];
  }
  return refused;
}

template <typename Convert>
int64_t ConvertArrays(const PointArrays& arrays, const Convert& convert) {
  if (arrays.sourcePairs)
    return arrays.destinationPairs ? ConvertVectors<true, true>(arrays, convert)
                                   : ConvertVectors<true, false>(arrays, convert);
  return arrays.destinationPairs ? ConvertVectors<false, true>(arrays, convert)
                                 : ConvertVectors<false, false>(arrays, convert);
}

// (m0 x + m1 y) + m2 over w = (m6 x + m7 y) + m8, as ApplyMatrix3x3 sums it.
int64_t Perspective(const PointArrays& arrays, const Homography& homography, bool acceptsBehind) {
  const Matrix3x3& m = homography.matrix;
  const Vector minimumW = Splat(homography.minimumW), behindW = Splat(-homography.minimumW);
  return ConvertArrays(arrays, [&](Vector x, Vector y, Vector& outX, Vector& outY) HWY_ATTR {
    const auto row = [&](int r) HWY_ATTR {
      return hn::Add(hn::Add(hn::Mul(Splat(m[3 * r]), x), hn::Mul(Splat(m[3 * r + 1]), y)),
                     Splat(m[3 * r + 2]));
    };
    const Vector w = row(2);
    const Mask accepted = acceptsBehind ? hn::Or(hn::Ge(w, minimumW), hn::Le(w, behindW))
                                        : hn::And(hn::Ge(w, minimumW), hn::Gt(w, hn::Zero(Doubles())));
    outX = hn::Div(row(0), w);
    outY = hn::Div(row(1), w);
    return hn::Not(accepted);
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
int64_t Camera(const PointArrays& arrays, const CameraIntrinsics& intrinsics, const RigidPose& pose,
               bool inFrontOnly) {
  const WorldToPixelKernel scalar(intrinsics, pose);
  const Doubles d;
  const std::array<double, 9>& r = pose.rotation;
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
    outX = hn::Add(hn::Mul(observedX, Splat(intrinsics.focal.x)), Splat(intrinsics.principalPoint.x));
    outY = hn::Add(hn::Mul(observedY, Splat(intrinsics.focal.y)), Splat(intrinsics.principalPoint.y));
    return hn::Not(seen);
  });
}

// Highway dispatches on plain names.
int64_t PerspectiveArrays(const PointArrays& arrays, const Homography& homography, bool acceptsBehind) {
  return Perspective(arrays, homography, acceptsBehind);
}

int64_t CameraArrays(const PointArrays& arrays, const CameraIntrinsics& intrinsics, const RigidPose& pose,
                     bool inFrontOnly) {
  return Camera(arrays, intrinsics, pose, inFrontOnly);
}

}  // namespace
}  // namespace qvl::cal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::cal {

HWY_EXPORT(PerspectiveArrays);
HWY_EXPORT(CameraArrays);

std::optional<int64_t> ConvertPerspectiveList(const PointListJob& job, const Homography& homography,
                                              bool acceptsBehind) {
  const std::optional<PointArrays> arrays = VectorArrays(job);
  if (!arrays)
    return std::nullopt;
  return HWY_DYNAMIC_DISPATCH(PerspectiveArrays)(*arrays, homography, acceptsBehind);
}

std::optional<int64_t> ProjectCameraList(const PointListJob& job, const CameraIntrinsics& intrinsics,
                                         const RigidPose& worldToCamera, bool inFrontOnly) {
  const std::optional<PointArrays> arrays = VectorArrays(job);
  if (!arrays)
    return std::nullopt;
  return HWY_DYNAMIC_DISPATCH(CameraArrays)(*arrays, intrinsics, worldToCamera, inFrontOnly);
}

}  // namespace qvl::cal
#endif
