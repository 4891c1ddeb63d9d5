#include "platform/image/warp_resample.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/image/warp_resample.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvl::image::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// One lane per destination pixel.
using IntTag = hn::ScalableTag<int32_t>;
using FloatTag = hn::ScalableTag<float>;
using Ints = hn::Vec<IntTag>;
using Floats = hn::Vec<FloatTag>;

constexpr int kWordBytes = sizeof(int32_t);

HWY_INLINE Ints Splat(int32_t value) { return hn::Set(IntTag(), value); }
HWY_INLINE Floats Splat(float value) { return hn::Set(FloatTag(), value); }

HWY_INLINE hn::Mask<IntTag> IsOutside(Ints values, Ints first, Ints last) {
  return hn::Or(hn::Lt(values, first), hn::Gt(values, last));
}

HWY_INLINE Floats FractionOf(Ints positions) {
  const Ints fraction = hn::And(positions, Splat(kWholePixel - 1));
  return hn::Mul(hn::ConvertTo(FloatTag(), fraction), Splat(1.0F / kWholePixel));
}

HWY_INLINE Floats Linear(Floats a, Floats b, Floats t) { return hn::Add(a, hn::Mul(hn::Sub(b, a), t)); }

HWY_INLINE Floats Cubic(Floats a, Floats b, Floats c, Floats d, Floats t) {
  const Floats cubic = hn::Add(hn::Mul(hn::Sub(b, c), Splat(3.0F)), hn::Sub(d, a));
  const Floats quadratic = hn::Sub(hn::Add(hn::Sub(a, b), hn::Sub(c, b)), cubic);
  const Floats slope = hn::Add(hn::Mul(hn::Add(hn::Mul(cubic, t), quadratic), t), hn::Sub(c, a));
  return hn::Add(b, hn::Mul(slope, hn::Mul(t, Splat(0.5F))));
}

// Between two 8-bit samples a and b, Linear(a, b, k / 1024) is exact in float: it is (a (1024 - k) + b k) /
// 1024, whose numerator needs 18 bits. So the pair can be weighed in integers, with one multiply-add of
// 16-bit lanes, and give the same float.
#if HWY_TARGET != HWY_SCALAR
class BytePairWeights {
 public:
  // first holds the index of each lane's left-hand sample within its 16-byte block, x the positions.
  HWY_INLINE BytePairWeights(Ints first, Ints x) {
    // Each 32-bit lane takes the bytes first and first + 1 into its two 16-bit halves; an index of 0x80
    // gives 0.
    spread_ = hn::Or(hn::Or(first, hn::ShiftLeft<16>(hn::Add(first, Splat(1)))),
                     Splat(static_cast<int32_t>(0x80008000U)));
    const Ints k = hn::And(x, Splat(kWholePixel - 1));
    weights_ = hn::Or(hn::Sub(Splat(kWholePixel), k), hn::ShiftLeft<16>(k));
  }

  // 1024 Linear(a, b, k / 1024) for each lane, from any vector that holds its pair where `first` says.
  HWY_INLINE Ints Weigh(Ints samples) const {
    const IntTag d;
    const hn::Repartition<int16_t, IntTag> halves;
    const hn::Repartition<uint8_t, IntTag> bytes;
    const Ints pair =
        hn::BitCast(d, hn::TableLookupBytesOr0(hn::BitCast(bytes, samples), hn::BitCast(bytes, spread_)));
    Ints odd = hn::Zero(d);
    const Ints even = hn::ReorderWidenMulAccumulate(d, hn::BitCast(halves, pair),
                                                    hn::BitCast(halves, weights_), hn::Zero(d), odd);
    return hn::RearrangeToOddPlusEven(even, odd);
  }

  static HWY_INLINE Floats ToFloat(Ints weighed) {
    return hn::Mul(hn::ConvertTo(FloatTag(), weighed), Splat(1.0F / kWholePixel));
  }

  HWY_INLINE Floats Apply(Ints samples) const { return ToFloat(Weigh(samples)); }

 private:
  Ints spread_;
  Ints weights_;
};
#else
struct BytePairWeights;  // A window needs whole vectors.
#endif

// Resamples a vector of positions at a time. Samples are fetched as 32-bit words, so that one fetch brings
// a narrow sample's right-hand neighbours with it.
template <typename Sample>
class VectorResampler {
 public:
  explicit VectorResampler(const SourcePlane<Sample>& source)
      : origin_(reinterpret_cast<const uint8_t*>(source.origin)),
        rowBytes_(static_cast<int32_t>(source.pitch * kSampleBytes)),
        width_(static_cast<int32_t>(source.width)),
        height_(static_cast<int32_t>(source.height)) {}

  // Positions and byte offsets must fit a lane.
  static bool CanAddress(const SourcePlane<Sample>& source) {
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    return std::max(source.width, source.height) < kLimit / kWholePixel &&
           std::abs(source.pitch) * kSampleBytes * source.height < kLimit;
  }

  HWY_INLINE bool MissesSource(Ints x, Ints y) const {
    const auto misses = [](Ints positions, int32_t size) HWY_ATTR {
      return IsOutside(positions, Splat(-kHalfPixel), Splat(size * kWholePixel - kHalfPixel - 1));
    };
    return hn::AllTrue(IntTag(), hn::Or(misses(x, width_), misses(y, height_)));
  }

  // Writes nothing and returns false when a pixel lies too close to the rim, or beyond it.
  template <Interpolation kInterpolation>
  HWY_INLINE bool Interpolate(const int32_t* x, const int32_t* y, Sample* out) const {
    if constexpr (kInterpolation == Interpolation::Nearest)
      return Nearest(hn::LoadU(IntTag(), x), hn::LoadU(IntTag(), y), out);
    else if constexpr (kInterpolation == Interpolation::Bilinear)
      return BilinearFromNarrowWindow(x, y, out) || BilinearFromWindow(x, y, out) ||
             Bilinear(hn::LoadU(IntTag(), x), hn::LoadU(IntTag(), y), out);
    else
      return Bicubic(hn::LoadU(IntTag(), x), hn::LoadU(IntTag(), y), out);
  }

 private:
  static constexpr int kSampleBytes = sizeof(Sample);
  static constexpr int kSamplesPerWord = kWordBytes / kSampleBytes;
  // Dependent on the sample type, so that a target without windows never needs the class.
  using PairWeights = std::conditional_t<kSampleBytes == 1, BytePairWeights, void>;

  // Beyond this many rows, gathering is faster than a window.
  static constexpr int32_t kMaximumWindowRows = 8;

  HWY_INLINE bool Nearest(Ints x, Ints y, Sample* out) const {
    const Ints column = hn::ShiftRight<kPositionBits>(hn::Add(x, Splat(kHalfPixel)));
    const Ints row = hn::ShiftRight<kPositionBits>(hn::Add(y, Splat(kHalfPixel)));
    if (!HoldsSquares(column, row, 1))
      return false;
    Store(SampleOf(Gather(OffsetOf(column, row), 0, 0), 0), out);
    return true;
  }

  HWY_INLINE bool Bilinear(Ints x, Ints y, Sample* out) const {
    const Ints column = hn::ShiftRight<kPositionBits>(x);
    const Ints row = hn::ShiftRight<kPositionBits>(y);
    if (!HoldsSquares(column, row, 2))
      return false;
    const Ints offset = OffsetOf(column, row);
    const auto along = [&](int dy) HWY_ATTR {
      const Ints left = Gather(offset, 0, dy);
      const Ints right = kSamplesPerWord > 1 ? left : Gather(offset, 1, dy);
      return Linear(SampleOf(left, 0), SampleOf(right, 1), FractionOf(x));
    };
    Store(Linear(along(0), along(1), FractionOf(y)), out);
    return true;
  }

  // The rows and columns of the source that a vector of pixels and their neighbours below read, and the
  // pixels' places in it. Rows are counted from `top`, columns from `left`.
  struct Window {
    int32_t left, top, rows;
    Ints x, y, column, row;
  };

  // False when the window, `reach` columns wide, leaves the image or grows too tall, or when a pixel's column
  // lies beyond `lastColumn`. A window has at least three rows: most vectors need two or three, in an order
  // that defeats branch prediction.
  HWY_INLINE bool FindWindow(const int32_t* xs, const int32_t* ys, int32_t reach, int32_t lastColumn,
                             Window& window) const {
    const IntTag d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const int32_t left = std::min(xs[0], xs[lanes - 1]) >> kPositionBits;
    const int32_t top = std::min(ys[0], ys[lanes - 1]) >> kPositionBits;
    const int32_t rows = std::max((std::max(ys[0], ys[lanes - 1]) >> kPositionBits) - top + 2, 3);
    if (left < 0 || left + reach > width_ || top < 0 || top + rows > height_ || rows > kMaximumWindowRows)
      return false;

    const Ints x = hn::LoadU(d, xs);
    const Ints y = hn::LoadU(d, ys);
    const Ints column = hn::Sub(hn::ShiftRight<kPositionBits>(x), Splat(left));
    const Ints row = hn::Sub(hn::ShiftRight<kPositionBits>(y), Splat(top));
    window = {left, top, rows, x, y, column, row};
    return hn::AllFalse(
        d, hn::Or(IsOutside(column, Splat(0), Splat(lastColumn)), IsOutside(row, Splat(0), Splat(rows - 2))));
  }

  // Reads the window's rows in turn, and keeps for each lane what `read` gave for its row and the row below.
  template <class ReadRow>
  HWY_INLINE static void ReadRowPairs(const Window& window, ReadRow read, Ints& upper, Ints& lower) {
    upper = read(0);
    lower = read(1);
    for (int32_t next = 2; next < window.rows; ++next) {
      const auto liesFurtherDown = hn::Gt(window.row, Splat(next - 2));
      upper = hn::IfThenElse(liesFurtherDown, lower, upper);
      lower = hn::IfThenElse(liesFurtherDown, read(next), lower);
    }
  }

  // Neighbouring pixels of a smooth warp read a small window of the source. Loading its rows whole and
  // permuting them is several times faster than gathering.
  HWY_INLINE bool BilinearFromWindow(const int32_t* xs, const int32_t* ys, Sample* out) const {
    if constexpr (kSamplesPerWord == 1 || HWY_TARGET == HWY_SCALAR) {
      return false;
    } else {
      const IntTag d;
      const int32_t columns = static_cast<int32_t>(hn::Lanes(d)) * kSamplesPerWord;
      Window window;
      if (!FindWindow(xs, ys, columns + kSamplesPerWord, columns - 1, window))
        return false;
      const Ints x = window.x, y = window.y, column = window.column;

      // A pair of samples may straddle two words, but then not in a load that starts half a word later.
      const Ints byte = hn::ShiftLeft<kSampleBytes - 1>(column);
      const auto word = hn::IndicesFromVec(d, hn::ShiftRight<2>(byte));
      const auto inSecondHalf = hn::TestBit(byte, Splat(2));
      const auto pairsOf = [&](int32_t windowRow) HWY_ATTR {
        const uint8_t* start =
            origin_ + ptrdiff_t{window.top + windowRow} * rowBytes_ + window.left * kSampleBytes;
        return hn::IfThenElse(inSecondHalf, hn::TableLookupLanes(LoadWords(d, start + 2), word),
                              hn::TableLookupLanes(LoadWords(d, start), word));
      };

      Ints upper, lower;
      ReadRowPairs(window, pairsOf, upper, lower);

      if constexpr (kSampleBytes == 1) {
        const Ints laneInBlock = hn::And(hn::Iota(d, 0), Splat(3));
        const Ints first = hn::Add(hn::ShiftLeft<2>(laneInBlock), hn::And(byte, Splat(1)));
        const PairWeights weights(first, x);
        Store(Linear(weights.Apply(upper), weights.Apply(lower), FractionOf(y)), out);
      } else {
        const auto along = [&](Ints pairs) HWY_ATTR {
          return Linear(SampleOf(pairs, 0), SampleOf(pairs, 1), FractionOf(x));
        };
        Store(Linear(along(upper), along(lower), FractionOf(y)), out);
      }
      return true;
    }
  }

  // When a vector's pixels and their right-hand neighbours lie within 16 columns, as they do unless the warp
  // shrinks the image a lot, one 16-byte load of a row serves every lane, and a byte shuffle takes each
  // lane's pair from it.
  HWY_INLINE bool BilinearFromNarrowWindow(const int32_t* xs, const int32_t* ys, Sample* out) const {
    if constexpr (kSampleBytes != 1 || HWY_TARGET == HWY_SCALAR) {
      return false;
    } else {
      constexpr int32_t kColumns = 16;
      const IntTag d;
      Window window;
      if (!FindWindow(xs, ys, kColumns, kColumns - 2, window))
        return false;
      const Ints x = window.x, y = window.y;

      const PairWeights weights(window.column, x);
      const hn::Repartition<Sample, IntTag> samples;
      const auto weighed = [&](int32_t windowRow) HWY_ATTR {
        const uint8_t* start = origin_ + ptrdiff_t{window.top + windowRow} * rowBytes_ + window.left;
        return weights.Weigh(hn::BitCast(d, hn::LoadDup128(samples, reinterpret_cast<const Sample*>(start))));
      };
      Ints upper, lower;
      ReadRowPairs(window, weighed, upper, lower);
      Store(Linear(PairWeights::ToFloat(upper), PairWeights::ToFloat(lower), FractionOf(y)), out);
      return true;
    }
  }

  HWY_INLINE bool Bicubic(Ints x, Ints y, Sample* out) const {
    const Ints column = hn::Sub(hn::ShiftRight<kPositionBits>(x), Splat(1));
    const Ints row = hn::Sub(hn::ShiftRight<kPositionBits>(y), Splat(1));
    if (!HoldsSquares(column, row, 4))
      return false;
    const Ints offset = OffsetOf(column, row);
    const auto along = [&](int dy) HWY_ATTR {
      const Ints a = Gather(offset, 0, dy);
      const Ints b = kSamplesPerWord > 1 ? a : Gather(offset, 1, dy);
      const Ints c = kSamplesPerWord > 2 ? a : Gather(offset, 2, dy);
      const Ints d = kSamplesPerWord > 1 ? c : Gather(offset, 3, dy);
      return Cubic(SampleOf(a, 0), SampleOf(b, 1), SampleOf(c, 2), SampleOf(d, 3), FractionOf(x));
    };
    Floats value = Cubic(along(0), along(1), along(2), along(3), FractionOf(y));
    if constexpr (std::is_integral_v<Sample>)
      value = hn::Min(hn::Max(value, Splat(0.0F)), Splat(float{std::numeric_limits<Sample>::max()}));
    Store(value, out);
    return true;
  }

  // Whether the source holds every word of the squares that have these top left samples.
  HWY_INLINE bool HoldsSquares(Ints column, Ints row, int32_t side) const {
    return hn::AllFalse(IntTag(),
                        hn::Or(IsOutside(column, Splat(0), Splat(width_ - std::max(side, kSamplesPerWord))),
                               IsOutside(row, Splat(0), Splat(height_ - side))));
  }

  HWY_INLINE Ints OffsetOf(Ints column, Ints row) const {
    return hn::Add(hn::Mul(row, Splat(rowBytes_)), hn::Mul(column, Splat(kSampleBytes)));
  }

  HWY_INLINE Ints Gather(Ints offset, int dx, int dy) const {
    const uint8_t* base = origin_ + ptrdiff_t{dy} * rowBytes_ + dx * kSampleBytes;
    return hn::GatherOffset(IntTag(), reinterpret_cast<const int32_t*>(base), offset);
  }

  template <typename Tag>
  static HWY_INLINE Ints LoadWords(Tag d, const uint8_t* start) {
    return hn::BitCast(d, hn::LoadU(hn::Repartition<uint8_t, Tag>(), start));
  }

  static HWY_INLINE Floats SampleOf(Ints words, int index) {
    if constexpr (std::is_floating_point_v<Sample>) {
      return hn::BitCast(FloatTag(), words);
    } else {
      const Ints shifted = hn::ShiftRightSame(words, index % kSamplesPerWord * kSampleBytes * 8);
      return hn::ConvertTo(FloatTag(), hn::And(shifted, Splat(int32_t{std::numeric_limits<Sample>::max()})));
    }
  }

  // An interpolated integer sample lies between the samples that it comes from (bicubic ones are clamped), so
  // the floor of it plus a half is a sample already; the clamp only guards that. 2^23 plus the sample holds
  // it in the low bits.
  static HWY_INLINE void Store(Floats value, Sample* out) {
    const hn::Rebind<Sample, IntTag> narrow;
    if constexpr (std::is_floating_point_v<Sample>) {
      hn::StoreU(value, narrow, out);
    } else {
      constexpr float kPlace = 1 << 23;
      const Floats floor = hn::Floor(hn::Add(value, Splat(0.5F)));
      const Floats sample =
          hn::Min(hn::Max(floor, Splat(0.0F)), Splat(float{std::numeric_limits<Sample>::max()}));
      const Floats placed = hn::Add(sample, Splat(kPlace));
      hn::StoreU(hn::TruncateTo(narrow, hn::BitCast(hn::RebindToUnsigned<IntTag>(), placed)), narrow, out);
    }
  }

  const uint8_t* origin_;
  int32_t rowBytes_;
  int32_t width_;
  int32_t height_;
};

// Returns the number of positions done: all but those that do not fill a vector.
template <Interpolation kInterpolation, typename Sample>
int64_t ResampleVectors(const SourcePlane<Sample>& source, PositionRun run, Border border, Sample* out) {
  const IntTag d;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  const VectorResampler<Sample> resampler(source);
  int64_t i = 0;
  for (; i + lanes <= run.count; i += lanes) {
    if (HWY_LIKELY(resampler.template Interpolate<kInterpolation>(run.x + i, run.y + i, out + i)))
      continue;
    if (border == Border::Replicate ||
        !resampler.MissesSource(hn::LoadU(d, run.x + i), hn::LoadU(d, run.y + i)))
      scalar::Resample(source, {run.x + i, run.y + i, lanes}, {kInterpolation, border}, out + i);
    else if (border == Border::Clear)
      std::fill_n(out + i, lanes, Sample{0});
  }
  return i;
}

template <typename Sample>
void ResampleRun(const SourcePlane<Sample>& source, PositionRun run, Resampling resampling, Sample* out) {
  int64_t done = 0;
  if (VectorResampler<Sample>::CanAddress(source)) {
    switch (resampling.interpolation) {
      case Interpolation::Nearest:
        done = ResampleVectors<Interpolation::Nearest>(source, run, resampling.border, out);
        break;
      case Interpolation::Bilinear:
        done = ResampleVectors<Interpolation::Bilinear>(source, run, resampling.border, out);
        break;
      case Interpolation::Bicubic:
        done = ResampleVectors<Interpolation::Bicubic>(source, run, resampling.border, out);
        break;
    }
  }
  scalar::Resample(source, {run.x + done, run.y + done, run.count - done}, resampling, out + done);
}

// Highway dispatches on plain names.
void ResampleBytes(const SourcePlane<uint8_t>& source, PositionRun run, Resampling resampling, uint8_t* out) {
  ResampleRun(source, run, resampling, out);
}

void ResampleShorts(const SourcePlane<uint16_t>& source, PositionRun run, Resampling resampling,
                    uint16_t* out) {
  ResampleRun(source, run, resampling, out);
}

void ResampleFloats(const SourcePlane<float>& source, PositionRun run, Resampling resampling, float* out) {
  ResampleRun(source, run, resampling, out);
}

}  // namespace
}  // namespace qvl::image::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvl::image {

HWY_EXPORT(ResampleBytes);
HWY_EXPORT(ResampleShorts);
HWY_EXPORT(ResampleFloats);

void Resample(const SourcePlane<uint8_t>& source, PositionRun run, Resampling resampling, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(ResampleBytes)(source, run, resampling, out);
}

void Resample(const SourcePlane<uint16_t>& source, PositionRun run, Resampling resampling, uint16_t* out) {
  HWY_DYNAMIC_DISPATCH(ResampleShorts)(source, run, resampling, out);
}

void Resample(const SourcePlane<float>& source, PositionRun run, Resampling resampling, float* out) {
  HWY_DYNAMIC_DISPATCH(ResampleFloats)(source, run, resampling, out);
}

}  // namespace qvl::image
#endif
