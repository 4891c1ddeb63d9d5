#include "models/camera/map_row.h"

#include <algorithm>
#include <cmath>
#include <limits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "models/camera/map_row.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvl::cal::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The row is taken in blocks, each in three short loops: one long one would wait on its own divisions.
constexpr int kBlock = 128;
constexpr size_t kMostLanes = 8;
using Doubles = hn::CappedTag<double, kMostLanes>;
using Vector = hn::Vec<Doubles>;
using Mask = hn::Mask<Doubles>;

struct Block {
  HWY_ALIGN double x[kBlock];  // ideal normalised coordinates; x is NaN where the camera does not see
  HWY_ALIGN double y[kBlock];
  HWY_ALIGN double c[kBlock];  // k |ideal|^2
  HWY_ALIGN double s[kBlock];  // the solution of s + c s^3 = 1
};

// A point is seen when it lies in front of the camera and its ray is not grazing the plane: Z^2 is at least
// |C|^2 times the grazing limit, where an overflowing |C|^2 is not seen. A point this near the axis keeps
// its ideal position, as DistortPoint leaves it.
template <bool kEverySeenOffAxis>
void ProjectLanes(const CameraMapRow& row, int64_t firstColumn, Block& block) {
  const Doubles d;
  const auto one = hn::Set(d, 1), grazing = hn::Set(d, row.grazingSineSquared);
  const auto nearAxis = hn::Set(d, kNearAxis);
  const auto unseen = hn::Set(d, std::numeric_limits<double>::quiet_NaN());
  const auto distortion = hn::Set(d, row.intrinsics.distortion);
  const Point3d start = row.start, step = row.step;
  auto column = hn::Iota(d, static_cast<double>(firstColumn));
  for (size_t i = 0; i < kBlock; i += hn::Lanes(d)) {
    const auto cameraX = hn::MulAdd(column, hn::Set(d, step.x), hn::Set(d, start.x));
    const auto cameraY = hn::MulAdd(column, hn::Set(d, step.y), hn::Set(d, start.y));
    const auto cameraZ = hn::MulAdd(column, hn::Set(d, step.z), hn::Set(d, start.z));
    const auto inverseZ = hn::Div(one, cameraZ);
    const auto x = hn::Mul(cameraX, inverseZ);
    const auto y = hn::Mul(cameraY, inverseZ);
    const auto radiusSquared = hn::MulAdd(x, x, hn::Mul(y, y));
    if constexpr (kEverySeenOffAxis) {
      hn::Store(x, d, block.x + i);
      hn::Store(hn::Mul(distortion, radiusSquared), d, block.c + i);
    } else {
      const auto depthSquared = hn::Mul(cameraZ, cameraZ);
      const auto lengthSquared =
          hn::Add(hn::Add(hn::Mul(cameraX, cameraX), hn::Mul(cameraY, cameraY)), depthSquared);
      const auto seen =
          hn::AndNot(hn::Lt(depthSquared, hn::Mul(lengthSquared, grazing)), hn::Gt(cameraZ, hn::Zero(d)));
      const auto onAxis = hn::And(hn::Lt(hn::Abs(x), nearAxis), hn::Lt(hn::Abs(y), nearAxis));
      hn::Store(hn::IfThenElse(seen, x, unseen), d, block.x + i);
      hn::Store(hn::IfThenElseZero(hn::AndNot(onAxis, seen), hn::Mul(distortion, radiusSquared)), d,
                block.c + i);
    }
    hn::Store(y, d, block.y + i);
    column = hn::Add(column, hn::Set(d, static_cast<double>(hn::Lanes(d))));
  }
}

// The values that a camera coordinate takes over a block, between those of its first and last columns: each
// lane's value is the same rounded multiply-add of a whole column, which rounding keeps monotonic.
struct Span {
  double low;
  double high;
};

Span SpanOfBlock(int64_t firstColumn, double step, double start) {
  const Doubles d;
  const auto at = [&](int64_t column) {
    return hn::GetLane(
        hn::MulAdd(hn::Set(d, static_cast<double>(column)), hn::Set(d, step), hn::Set(d, start)));
  };
  const double first = at(firstColumn), last = at(firstColumn + kBlock - 1);
  return {std::min(first, last), std::max(first, last)};
}

double LargestMagnitude(Span span) { return std::max(std::abs(span.low), std::abs(span.high)); }
double SmallestMagnitude(Span span) { return span.low > 0 ? span.low : span.high < 0 ? -span.high : 0; }

// True when every lane of the block is seen and off the axis by a margin far beyond the rounding of the
// lanes' own tests (a few units in the last place), so that those tests would pass everywhere. Coordinates
// within these magnitudes square without overflow, and the depths with neither overflow nor underflow; the
// slack covers a side's square that underflows.
bool IsEverySeenOffAxis(const CameraMapRow& row, int64_t firstColumn) {
  constexpr double kMargin = 1 + 1e-9, kLargest = 1e150, kSmallestDepth = 1e-140, kSlack = 1e-290;
  const Span x = SpanOfBlock(firstColumn, row.step.x, row.start.x);
  const Span y = SpanOfBlock(firstColumn, row.step.y, row.start.y);
  const Span z = SpanOfBlock(firstColumn, row.step.z, row.start.z);
  if (!(z.low >= kSmallestDepth && std::max({LargestMagnitude(x), LargestMagnitude(y), z.high}) <= kLargest))
    return false;
  const double grazing = row.grazingSineSquared * kMargin;
  const double sideSquared =
      LargestMagnitude(x) * LargestMagnitude(x) + LargestMagnitude(y) * LargestMagnitude(y);
  const bool seen = z.low * z.low * (1 - grazing) > grazing * sideSquared * kMargin + kSlack;
  const double axisReach = kNearAxis * kMargin * z.high;
  return seen && (SmallestMagnitude(x) > axisReach || SmallestMagnitude(y) > axisReach);
}

// Most blocks lie wholly in view and off the axis; only the others need each lane's tests.
void Project(const CameraMapRow& row, int64_t firstColumn, Block& block) {
  if (IsEverySeenOffAxis(row, firstColumn))
    ProjectLanes<true>(row, firstColumn, block);
  else
    ProjectLanes<false>(row, firstColumn, block);
}

// The [2/2] Pade approximant of the root's series, s = 1 - c + 3 c^2 - 12 c^3 + 55 c^4 - ..., which is within
// about 10 c^5 of the root and positive over the whole range of the steps, as a fraction n(c) / d(c).
constexpr double kStartNumerator[] = {1, 16.0 / 3, 11.0 / 3};
constexpr double kStartDenominator[] = {1, 19.0 / 3, 7};

Vector Quadratic(const double (&coefficients)[3], Vector c) {
  const Doubles d;
  return hn::MulAdd(hn::MulAdd(hn::Set(d, coefficients[2]), c, hn::Set(d, coefficients[1])), c,
                    hn::Set(d, coefficients[0]));
}

// The start, and one of SolveDistortion's steps taken as a fraction, which leaves |c| < 0.03 within the
// tolerance with a single division.
Vector StartingRoot(Vector c) {
  const Doubles d;
  Vector numerator = Quadratic(kStartNumerator, c), denominator = Quadratic(kStartDenominator, c);
  const Vector curvature = hn::Mul(c, hn::Mul(numerator, numerator));
  const Vector squared = hn::Mul(denominator, denominator);
  numerator = hn::MulAdd(squared, denominator, hn::Mul(hn::Add(numerator, numerator), curvature));
  denominator = hn::Mul(denominator, hn::MulAdd(hn::Set(d, 3), curvature, squared));
  return hn::Div(numerator, denominator);
}

// Newton's steps on the lanes that are open, until each meets the tolerance; gives those that did not.
Mask Iterate(Vector c, Vector& s, Mask open) {
  constexpr int kMostSteps = 64;
  const Doubles d;
  const Vector one = hn::Set(d, 1), three = hn::Set(d, 3), tolerance = hn::Set(d, kDistortionTolerance);
  for (int step = 0;; ++step) {
    const Vector curvature = hn::Mul(c, hn::Mul(s, s));
    const Vector residual = hn::MulAdd(curvature, s, hn::Sub(s, one));
    open = hn::And(open, hn::Gt(hn::Abs(residual), tolerance));
    if (hn::AllFalse(d, open) || step == kMostSteps)
      return open;
    s = hn::IfThenElse(open, hn::Sub(s, hn::Div(residual, hn::MulAdd(three, curvature, one))), s);
  }
}

// The lanes that the steps have not solved: beyond the fold its radius, and the closed form elsewhere. A lane
// where the camera does not see keeps its NaN.
void SolveTheOtherLanes(Mask solved, size_t first, Block& block) {
  const Doubles d;
  const Vector c = hn::Load(d, block.c + first);
  const Mask folded = hn::Le(c, hn::Set(d, kFoldDistortion));
  const Vector s = hn::Load(d, block.s + first);
  hn::Store(hn::IfThenElse(folded, hn::Sqrt(hn::Div(hn::Set(d, -1.0 / 3), c)), s), d, block.s + first);
  HWY_ALIGN double needed[kMostLanes];
  hn::Store(hn::VecFromMask(d, hn::AndNot(hn::Or(solved, folded), hn::Eq(c, c))), d, needed);
  for (size_t lane = 0; lane < hn::Lanes(d); ++lane)
    if (needed[lane] != 0)
      block.s[first + lane] = SolveDistortionInClosedForm(block.c[first + lane]);
}

// SolveDistortion for a block, to its tolerance: Newton's steps within its range, the radius of the fold
// beyond the fold, and the closed form for the lanes between those and beyond the range.
void SolveDistortions(Block& block) {
  const Doubles d;
  for (size_t i = 0; i < kBlock; i += hn::Lanes(d)) {
    const Vector c = hn::Load(d, block.c + i);
    Vector s = StartingRoot(c);
    const Mask iterated = hn::And(hn::Gt(c, hn::Set(d, kLowestIteratedDistortion)),
                                  hn::Lt(c, hn::Set(d, kHighestIteratedDistortion)));
    const Mask unsettled = Iterate(c, s, iterated);
    hn::Store(s, d, block.s + i);

    // Rare: a lens term beyond the fold, between the fold and the range of the steps, or far outside the
    // picture.
    const Mask solved = hn::AndNot(unsettled, iterated);
    if (HWY_UNLIKELY(!hn::AllTrue(d, solved)))
      SolveTheOtherLanes(solved, i, block);
  }
}

template <typename Element>
void StorePositions(const CameraIntrinsics& intrinsics, const Block& block, int32_t* mapX, int32_t* mapY) {
  const Doubles d;
  const hn::Rebind<int32_t, Doubles> integers;
  const auto lowest = hn::Set(d, std::numeric_limits<Element>::min());
  const auto marker = hn::Set(d, std::numeric_limits<Element>::max());
  const Point2d focal = intrinsics.focal, centre = intrinsics.principalPoint;
  for (size_t i = 0; i < kBlock; i += hn::Lanes(d)) {
    const auto s = hn::Load(d, block.s + i);
    const auto x =
        hn::MulAdd(hn::Mul(hn::Load(d, block.x + i), hn::Set(d, focal.x)), s, hn::Set(d, centre.x));
    const auto y =
        hn::MulAdd(hn::Mul(hn::Load(d, block.y + i), hn::Set(d, focal.y)), s, hn::Set(d, centre.y));
    const auto fits =
        hn::And(hn::And(hn::Gt(x, lowest), hn::Lt(x, marker)), hn::And(hn::Gt(y, lowest), hn::Lt(y, marker)));
    hn::StoreU(hn::DemoteTo(integers, hn::IfThenElse(fits, x, marker)), integers, mapX + i);
    hn::StoreU(hn::DemoteTo(integers, hn::IfThenElse(fits, y, marker)), integers, mapY + i);
  }
}

template <typename Element>
void FillRow(const CameraMapRow& row, Element* mapX, Element* mapY) {
  Block block;
  int32_t x[kBlock], y[kBlock];
  for (int64_t column = 0; column < row.width; column += kBlock) {
    Project(row, column, block);
    SolveDistortions(block);
    StorePositions<Element>(row.intrinsics, block, x, y);
    const int64_t count = std::min<int64_t>(kBlock, row.width - column);
    std::copy_n(x, count, mapX + column);
    std::copy_n(y, count, mapY + column);
  }
}

void FillRow32(const CameraMapRow& row, int32_t* mapX, int32_t* mapY) { FillRow(row, mapX, mapY); }
void FillRow16(const CameraMapRow& row, int16_t* mapX, int16_t* mapY) { FillRow(row, mapX, mapY); }

}  // namespace
}  // namespace qvl::cal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::cal {

HWY_EXPORT(FillRow32);
HWY_EXPORT(FillRow16);

void FillCameraMapRow(const CameraMapRow& row, int32_t* mapX, int32_t* mapY) {
  HWY_DYNAMIC_DISPATCH(FillRow32)(row, mapX, mapY);
}

void FillCameraMapRow(const CameraMapRow& row, int16_t* mapX, int16_t* mapY) {
  HWY_DYNAMIC_DISPATCH(FillRow16)(row, mapX, mapY);
}

}  // namespace qvl::cal
#endif
