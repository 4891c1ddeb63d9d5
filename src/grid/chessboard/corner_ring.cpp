/*
 * Measures how a corner estimate should move, and how well it fits, from a weighted ring of
 * pixels. Shape fixes the window size, the weights and the smoothing; Resample then shifts the
 * image so that the estimate falls on the centre pixel, and derives the gradients. The two steps
 * and the two quality measures only read that state, so they describe the centre of the latest
 * Resample. Both steps reduce to the same two-by-two least-squares system and differ in the
 * equation that each sample adds.
 */
#include "grid/chessboard/corner_ring.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/image/filter.h"

namespace qvl::cal::grid {
namespace {

constexpr double kInnerRadius = 0.05;  // lattice steps; nearer to the corner the gradients are ambiguous

constexpr image::Kernel3x3 kColumnDerivative = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
constexpr image::Kernel3x3 kRowDerivative = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
// The kernels' weights add up to 4 on either side, and the two sides lie two pixels apart: 4 * 2 =
// 8.
constexpr float kDerivativeGain = 8;  // what they answer to one grey level per pixel

// r exp(-r^2), for r^2 from 0 to 1.
const auto& RadialWeightTable() {
  static const auto table = [] {
    std::array<float, 1024> weights = {};
    constexpr double kPerEntry = 1.0 / (weights.size() - 1);
    for (size_t i = 0; i < weights.size(); ++i) {
      const double radius2 = static_cast<double>(i) * kPerEntry;
      weights[i] = static_cast<float>(std::sqrt(radius2) * std::exp(-radius2));
    }
    return weights;
  }();
  return table;
}

// Along one axis, the pixels of a shifted window whose gradients come from inside both it and the image.
IndexRange GradientsInsideImage(double shift, int64_t windowSize, int64_t imageSize) {
  // A gradient needs a neighbour on both sides, hence the limits of 1 and windowSize - 1, the
  // latter exclusive. With a shift of 2.3 the range begins at pixel 4, whose left neighbour shows
  // image position 0.7. Clamping before the cast keeps large shifts within the integer range.
  const auto pixel = [windowSize](double position) {
    return static_cast<int64_t>(std::clamp(position, 1.0, static_cast<double>(windowSize - 1)));
  };
  const int64_t begin = pixel(std::ceil(shift) + 1);
  return {begin, pixel(std::ceil(shift) + static_cast<double>(imageSize - 1)) - begin};
}

// How far a range reaches on both sides of a pixel; negative when it does not hold that pixel.
int64_t ReachAround(int64_t pixel, IndexRange range) {
  // For pixel 5 and a range of 3 to 9 this is min(2, 4) = 2, so that every pixel within reach has
  // its opposite in the range too.
  return std::min(pixel - range.start, range.start + range.length - 1 - pixel);
}

// The step s that minimises the weighted sum of (slope . s - target)^2.
class CornerEquations {
 public:
  void Add(float weight, float slopeX, float slopeY, float target) {
    xx_ += weight * slopeX * slopeX;
    xy_ += weight * slopeX * slopeY;
    yy_ += weight * slopeY * slopeY;
    x_ += weight * slopeX * target;
    y_ += weight * slopeY * target;
  }

  std::optional<Point2d> Solve() const {
    constexpr float kDistinct = 1.00001F;
    // Slopes that all share one direction leave the step undetermined: (1, 2) alone gives 1 * 4
    // against 2 * 2, and no solution. The factor absorbs float rounding, and the negated test also
    // turns away empty sums and NaN.
    if (!(xx_ * yy_ > kDistinct * xy_ * xy_ || xy_ * xy_ > kDistinct * xx_ * yy_))
      return std::nullopt;
    const float determinant = xx_ * yy_ - xy_ * xy_;
    return Point2d{(x_ * yy_ - y_ * xy_) / determinant, (y_ * xx_ - x_ * xy_) / determinant};
  }

 private:
  float xx_ = 0, xy_ = 0, yy_ = 0;  // the matrix
  float x_ = 0, y_ = 0;             // the right-hand side
};

double ShareOf(double part, double whole) { return whole > 0 ? part / whole : 1; }

}  // namespace

void CornerRing::Shape(const core::Rectangle& window, const InverseAxes& toLattice, double radius,
                       int smoothing) {
  smoothing_ = smoothing;
  // An odd width of 11 gives 5, with five pixels on either side. The weights are built around this
  // centre, so it has to be set first.
  centreX_ = window.width / 2;
  centreY_ = window.height / 2;
  BuildRefinementWeights(window, toLattice, radius);
}

// The profile is divided by the distance, so that the longer circles do not outweigh the shorter ones.
void CornerRing::BuildRefinementWeights(const core::Rectangle& window, const InverseAxes& toLattice,
                                        double radius) {
  const auto& profile = RadialWeightTable();
  const auto lastEntry = static_cast<double>(profile.size() - 1);
  weights_.Resize(window.height, window.width);
  for (int64_t y = 0; y < window.height; ++y) {
    for (int64_t x = 0; x < window.width; ++x) {
      const Point2d offset = {static_cast<double>(x - centreX_), static_cast<double>(y - centreY_)};
      const double radius2 = SquaredLength(toLattice(offset));
      // The inner limit also excludes the centre pixel, where Length(offset) would be a zero
      // divisor. The outer one keeps the table index at 1023 or below; halfway out, the squared
      // ratio of 0.25 selects entry 255.
      const bool inRing = radius2 >= Square(kInnerRadius) && radius2 <= Square(radius);
      weights_[y][x] =
          inRing ? static_cast<float>(profile[static_cast<size_t>(radius2 * lastEntry / Square(radius))] /
                                      Length(offset))
                 : 0;
    }
  }
}

void CornerRing::Resample(Point2d centre) {
  const int64_t width = weights_.Columns();
  const int64_t height = weights_.Rows();
  // With the centre pixel at 5 and an estimate at 100.25 the shift is -95.25, so window pixel 5
  // shows image position 100.25.
  const Point2d shift = Point2d{static_cast<double>(centreX_), static_cast<double>(centreY_)} - centre;
  const core::ImageBufferInfo& window = window_.Resize(width, height);
  if (smoothing_ > 0) {
    const core::ImageBufferInfo& unsmoothed = unsmoothed_.Resize(width, height);
    image::Translate(image_, unsmoothed, shift.x, shift.y);
    image::Smooth(unsmoothed, window, smoothing_);
  } else {
    image::Translate(image_, window, shift.x, shift.y);
  }
  image::Correlate(window, columnGradient_.Resize(width, height), kColumnDerivative);
  image::Correlate(window, rowGradient_.Resize(width, height), kRowDerivative);
  ClearGradientsOutsideImage(shift);
}

// They are left out of every sum, which comes to the same as setting them to zero.
void CornerRing::ClearGradientsOutsideImage(Point2d shift) {
  // The gradient images keep their values out there, so sums have to go through these two ranges.
  // They depend on the shift and are renewed with each Resample.
  columns_ = GradientsInsideImage(shift.x, weights_.Columns(), image_.width);
  rows_ = GradientsInsideImage(shift.y, weights_.Rows(), image_.height);
}

inline CornerRing::Sample CornerRing::SampleAt(int64_t x, int64_t y) const {
  return {static_cast<float>(x - centreX_), static_cast<float>(y - centreY_),
          static_cast<float>(window_->Row<uint8_t>(y)[x]),
          static_cast<float>(columnGradient_->Row<int16_t>(y)[x]),
          static_cast<float>(rowGradient_->Row<int16_t>(y)[x])};
}

template <typename Visit>
void CornerRing::ForEachSample(const Visit& visit) const {
  for (int64_t y = rows_.start; y < rows_.start + rows_.length; ++y) {
    for (int64_t x = columns_.start; x < columns_.start + columns_.length; ++x) {
      if (const float weight = weights_[y][x]; weight > 0)
        visit(weight, SampleAt(x, y));
    }
  }
}

template <typename Visit>
void CornerRing::ForEachOppositePair(const Visit& visit) const {
  const int64_t reachX = ReachAround(centreX_, columns_);
  const int64_t reachY = ReachAround(centreY_, rows_);
  for (int64_t y = 0; y <= reachY; ++y) {
    // Row 0 starts right of the centre, so that each pair is visited once and the centre is never
    // paired with itself. A negative reach visits nothing.
    for (int64_t x = y == 0 ? 1 : -reachX; x <= reachX; ++x) {
      if (const float weight = weights_[centreY_ + y][centreX_ + x]; weight > 0)
        visit(weight, SampleAt(centreX_ + x, centreY_ + y), SampleAt(centreX_ - x, centreY_ - y));
    }
  }
}

// Each sample adds the equation g . s = g . p. The gain of the kernels is on both sides and
// cancels out.
std::optional<Point2d> CornerRing::CornerNewtonStep() const {
  CornerEquations equations;
  ForEachSample([&](float weight, const Sample& p) {
    equations.Add(weight, p.gradientX, p.gradientY, p.gradientX * p.x + p.gradientY * p.y);
  });
  return equations.Solve();
}

// To first order, I(s + p) = I(s - p) becomes (g(p) - g(-p)) . s = I(-p) - I(p). The grey levels
// need the derivative gain here, since only the gradients carry it.
std::optional<Point2d> CornerRing::SymmetryStep() const {
  CornerEquations equations;
  ForEachOppositePair([&](float weight, const Sample& p, const Sample& opposite) {
    equations.Add(weight, p.gradientX - opposite.gradientX, p.gradientY - opposite.gradientY,
                  kDerivativeGain * (opposite.grey - p.grey));
  });
  return equations.Solve();
}

double CornerRing::RadialShare() const {
  double radial = 0;
  double tangential = 0;
  ForEachSample([&](float weight, const Sample& p) {
    radial += weight * Square(p.gradientX * p.x + p.gradientY * p.y);
    tangential += weight * Square(p.gradientX * p.y - p.gradientY * p.x);
  });
  // The two sums add up to the weighted |g|^2 |p|^2. A ring without gradients counts as the worst
  // case, 1.
  return ShareOf(radial, radial + tangential);
}

double CornerRing::Asymmetry() const {
  double weights = 0;
  double evenSum = 0;
  double evenSquares = 0;
  double oddSquares = 0;
  ForEachOppositePair([&](double weight, const Sample& p, const Sample& opposite) {
    weights += weight;
    evenSum += weight * (p.grey + opposite.grey);
    evenSquares += weight * Square(p.grey + opposite.grey);
    oddSquares += weight * Square(p.grey - opposite.grey);
  });
  // Half turns keep the sums of the pairs and reverse their differences. Only the sums have a mean
  // to remove: pairs (200, 200) and (40, 40) of weight 1 leave 166400 - 480^2 / 2 = 51200 with no
  // odd part, hence 0. Without any pair inside the image the result is 1.
  return weights > 0 ? ShareOf(oddSquares, oddSquares + evenSquares - Square(evenSum) / weights) : 1;
}

}  // namespace qvl::cal::grid
