#include "models/camera/map_row.h"

#include <algorithm>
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

struct Block {
  HWY_ALIGN double x[kBlock];  // ideal normalised coordinates; x is NaN where the camera does not see
  HWY_ALIGN double y[kBlock];
  HWY_ALIGN double c[kBlock];  // k |ideal|^2
  HWY_ALIGN double s[kBlock];  // the solution of s + c s^3 = 1
};

void Project(const CameraMapRow& row, int64_t firstColumn, Block& block) {
  const Doubles d;
  const auto one = hn::Set(d, 1), grazing = hn::Set(d, row.grazingSineSquared);
  const auto unseen = hn::Set(d, std::numeric_limits<double>::quiet_NaN());
  const auto distortion = hn::Set(d, row.intrinsics.distortion);
  const Point3d start = row.start, step = row.step;
  auto column = hn::Iota(d, static_cast<double>(firstColumn));
  for (size_t i = 0; i < kBlock; i += hn::Lanes(d)) {
    const auto z = hn::MulAdd(column, hn::Set(d, step.z), hn::Set(d, start.z));
    const auto inverseZ = hn::Div(one, z);
    const auto x = hn::Mul(hn::MulAdd(column, hn::Set(d, step.x), hn::Set(d, start.x)), inverseZ);
    const auto y = hn::Mul(hn::MulAdd(column, hn::Set(d, step.y), hn::Set(d, start.y)), inverseZ);
    const auto radiusSquared = hn::MulAdd(x, x, hn::Mul(y, y));
    const auto seen =
        hn::And(hn::Gt(z, hn::Zero(d)), hn::Lt(hn::MulAdd(radiusSquared, grazing, grazing), one));
    hn::Store(hn::IfThenElse(seen, x, unseen), d, block.x + i);
    hn::Store(y, d, block.y + i);
    hn::Store(hn::IfThenElseZero(seen, hn::Mul(distortion, radiusSquared)), d, block.c + i);
    column = hn::Add(column, hn::Set(d, static_cast<double>(hn::Lanes(d))));
  }
}

// SolveDistortion for a block, to its tolerance: Newton's steps within its range, the radius of the fold
// beyond the fold, and the closed form for the lanes between those and beyond the range.
//
// The steps start from the [2/2] Pade approximant of the root's series, s = 1 - c + 3 c^2 - 12 c^3 + 55 c^4
// - ..., which is within about 10 c^5 of the root (and positive over the whole range). One step as a fraction
// then leaves |c| < 0.03 within the tolerance with the single division; further out a lane takes the steps
// that it needs.
void SolveDistortions(Block& block) {
  constexpr int kMostSteps = 64;
  const Doubles d;
  const auto one = hn::Set(d, 1), three = hn::Set(d, 3);
  const auto tolerance = hn::Set(d, kDistortionTolerance);
  for (size_t i = 0; i < kBlock; i += hn::Lanes(d)) {
    const auto c = hn::Load(d, block.c + i);
    auto numerator = hn::MulAdd(hn::MulAdd(hn::Set(d, 11.0 / 3), c, hn::Set(d, 16.0 / 3)), c, one);
    auto denominator = hn::MulAdd(hn::MulAdd(hn::Set(d, 7), c, hn::Set(d, 19.0 / 3)), c, one);
    {
      const auto curvature = hn::Mul(c, hn::Mul(numerator, numerator));
      const auto squared = hn::Mul(denominator, denominator);
      numerator = hn::MulAdd(squared, denominator, hn::Mul(hn::Add(numerator, numerator), curvature));
      denominator = hn::Mul(denominator, hn::MulAdd(three, curvature, squared));
    }
    auto s = hn::Div(numerator, denominator);

    const auto iterated = hn::And(hn::Gt(c, hn::Set(d, kLowestIteratedDistortion)),
                                  hn::Lt(c, hn::Set(d, kHighestIteratedDistortion)));
    auto open = iterated;
    for (int step = 0;; ++step) {
      const auto curvature = hn::Mul(c, hn::Mul(s, s));
      const auto residual = hn::MulAdd(curvature, s, hn::Sub(s, one));
      open = hn::And(open, hn::Gt(hn::Abs(residual), tolerance));
      if (hn::AllFalse(d, open) || step == kMostSteps)
        break;
      s = hn::IfThenElse(open, hn::Sub(s, hn::Div(residual, hn::MulAdd(three, curvature, one))), s);
    }
    hn::Store(s, d, block.s + i);

    // Rare: a lens term beyond the fold, between the fold and the range of the steps, or far outside the
    // picture.
    const auto solved = hn::AndNot(open, iterated);
    if (HWY_UNLIKELY(!hn::AllTrue(d, solved))) {
      const auto folded = hn::Le(c, hn::Set(d, kFoldDistortion));
      hn::Store(hn::IfThenElse(folded, hn::Sqrt(hn::Div(hn::Set(d, -1.0 / 3), c)), s), d, block.s + i);
      HWY_ALIGN double needed[kMostLanes];
      hn::Store(hn::VecFromMask(d, hn::AndNot(hn::Or(solved, folded), hn::Eq(c, c))), d, needed);
      for (size_t lane = 0; lane < hn::Lanes(d); ++lane)
        if (needed[lane] != 0)
          block.s[i + lane] = SolveDistortionInClosedForm(block.c[i + lane]);
    }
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
