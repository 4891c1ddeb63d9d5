/*
 * Turns the linear functions of a run into integer source positions, several pixels at a time.
 * Highway compiles the kernels once per instruction set by including this source repeatedly, and
 * the public overloads at the end, compiled once, pick the variant for the running processor. Each
 * kernel makes two passes over the run, first with full vectors and then with single lanes for the
 * remainder.
 */
#include "platform/image/warp_project.h"

#include <algorithm>
#include <limits>

#include "platform/image/warp.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/image/warp_project.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvl::image::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Does the pixels from `start` on that fill whole vectors, and returns the first one left.
template <typename Tag, typename Element>
int64_t ProjectVectors(Tag d, const RunProjection p, int64_t start, int64_t count, Element* x, Element* y) {
  using Doubles = hn::Vec<Tag>;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  const Doubles lowest = hn::Set(d, std::numeric_limits<Element>::min());
  const Doubles noSource = hn::Set(d, kNoSource<Element>);
  const bool isAffine = p.w.first == 1 && p.w.step == 0;

  // Holds pixel numbers, not positions: whole numbers add exactly in a double, so no rounding
  // error builds up along the run.
  Doubles index = hn::Iota(d, static_cast<double>(start));
  const auto evaluate = [&](LinearFunction f) HWY_ATTR {
    return hn::Add(hn::Set(d, f.first), hn::Mul(hn::Set(d, f.step), index));
  };
  for (; start + lanes <= count; start += lanes) {
    const Doubles w = evaluate(p.w);
    const auto project = [&](LinearFunction f) HWY_ATTR {
      // An affine w is 1 for every pixel, so skipping the division changes no result.
      const Doubles position = isAffine ? evaluate(f) : hn::Div(evaluate(f), w);
      return p.roundsToNearest ? hn::Round(position) : position;
    };
    const Doubles u = project(p.u);
    const Doubles v = project(p.v);
    const auto fits = [&](Doubles position)
                          HWY_ATTR { return hn::And(hn::Gt(position, lowest), hn::Lt(position, noSource)); };
    // A NaN fails these comparisons, and an infinity from a zero w is masked out too.
    const auto hasSource = hn::And(hn::Gt(w, hn::Zero(d)), hn::And(fits(u), fits(v)));
    const auto store = [&](Doubles position, Element* out) HWY_ATTR {
      const hn::Rebind<Element, Tag> narrow;
      // The replacement comes before the conversion, so that only values in range are narrowed.
      // This conversion drops the fraction: without rounding, -0.75 becomes 0.
      const auto whole =
          hn::DemoteTo(hn::Rebind<int32_t, Tag>(), hn::IfThenElse(hasSource, position, noSource));
      if constexpr (sizeof(Element) == sizeof(int32_t))
        hn::StoreU(whole, narrow, out);
      else
        hn::StoreU(hn::DemoteTo(narrow, whole), narrow, out);
    };
    store(u, x + start);
    store(v, y + start);
    index = hn::Add(index, hn::Set(d, static_cast<double>(lanes)));
  }
  return start;
}

template <typename Element>
void Project(const RunProjection& projection, int64_t count, Element* x, Element* y) {
  const int64_t done = ProjectVectors(hn::ScalableTag<double>(), projection, 0, count, x, y);
  // With four lanes and count 10, the first pass returns 8 and this one does pixels 8 and 9.
  ProjectVectors(hn::CappedTag<double, 1>(), projection, done, count, x, y);
}

// Highway dispatches on plain names.
void ProjectToInts(const RunProjection& projection, int64_t count, int32_t* x, int32_t* y) {
  Project(projection, count, x, y);
}

void ProjectToShorts(const RunProjection& projection, int64_t count, int16_t* x, int16_t* y) {
  Project(projection, count, x, y);
}

}  // namespace
}  // namespace qvl::image::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::image {

HWY_EXPORT(ProjectToInts);
HWY_EXPORT(ProjectToShorts);

void ProjectRun(const RunProjection& projection, int64_t count, int32_t* x, int32_t* y) {
  HWY_DYNAMIC_DISPATCH(ProjectToInts)(projection, count, x, y);
}

void ProjectRun(const RunProjection& projection, int64_t count, int16_t* x, int16_t* y) {
  HWY_DYNAMIC_DISPATCH(ProjectToShorts)(projection, count, x, y);
}

}  // namespace qvl::image
#endif
