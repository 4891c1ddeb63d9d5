/*
 * Judges a supposed corner by the grey levels of the four squares around it. Sample sorts the
 * pixels into one histogram per square, and every later measure is computed from these histograms
 * without going back to the image. Squares 0 and 3 form one diagonal, 1 and 2 the other, and a
 * corner shows as a contrast between the two. Polarity only flips signs, so that one formula
 * serves both orders of colours.
 */
#include "grid/chessboard/corner_pattern.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace qvl::cal::grid {
namespace {

// The sampled part of each square, in lattice steps from the corner along both axes.
constexpr double kNearLimit = 0.07;
constexpr double kFarLimit = 0.4;

constexpr int64_t kMargin = 3;
constexpr int64_t kFewestSamples = 3;  // per square
constexpr int64_t kOutlierPercent = 5;
constexpr double kLowestClarity = 0.3;

// A well-lit corner has a purity of 20 or more. One that an object on the board feigns seldom reaches 10, and
// then lacks the clarity.
constexpr double kFlawlessPurity = 12;
constexpr double kFlawlessClarity = 0.9;

// Entry 255 + d compresses the difference d of two grey levels to at most 127, such that small ones still
// count.
using SignedCubeRootTable = std::array<int8_t, 2 * UINT8_MAX + 1>;

const SignedCubeRootTable& GetSignedCubeRootTable() {
  // A local static is initialised once even when several threads score corners. A difference of 16
  // is a share of 0.126 with a cube root of 0.50, and is stored as 64; from 127 on the entry stays
  // 127.
  static const auto table = [] {
    SignedCubeRootTable roots = {};
    for (int difference = -UINT8_MAX; difference <= UINT8_MAX; ++difference) {
      const double share = std::clamp(difference / double{INT8_MAX}, -1.0, 1.0);
      roots[UINT8_MAX + difference] = static_cast<int8_t>(std::lround(INT8_MAX * std::cbrt(share)));
    }
    return roots;
  }();
  return table;
}

bool IsSampled(double steps) { return std::abs(steps) >= kNearLimit && std::abs(steps) <= kFarLimit; }

double SignOf(Polarity polarity) { return polarity == Polarity::Bright ? 1 : -1; }

}  // namespace

// The count must not be zero, which Sample ensures for each square.
template <typename Measure>
double CornerPattern::Quadrant::Mean(const Measure& measure) const {
  int64_t sum = 0;
  for (int grey = 0; grey <= UINT8_MAX; ++grey)
    sum += int64_t{histogram[grey]} * measure(grey);
  return static_cast<double>(sum) / static_cast<double>(count);
}

std::optional<CornerPattern> CornerPattern::Sample(const core::ImageBufferInfo& image, Point2d corner,
                                                   const CornerAxes& axes) {
  const auto window = ClipCornerWindow(image, corner, axes, kFarLimit, kMargin);
  const auto toLattice = InvertAxisPair(axes);
  if (!window || !toLattice)
    return std::nullopt;

  CornerPattern pattern;
  for (int64_t y = window->y; y < window->y + window->height; ++y) {
    const uint8_t* row = image.Row<uint8_t>(y);
    for (int64_t x = window->x; x < window->x + window->width; ++x) {
      const Point2d steps = (*toLattice)(Point2d{static_cast<double>(x), static_cast<double>(y)} - corner);
      if (IsSampled(steps.x) && IsSampled(steps.y)) {
        // The near limit keeps out steps of zero, so the signs decide the square: steps (0.2,
        // -0.3) give 2 * 0 + 1 = 1.
        Quadrant& quadrant = pattern.quadrants_[2 * (steps.y > 0) + (steps.x > 0)];
        ++quadrant.histogram[row[x]];
        ++quadrant.count;
      }
    }
  }
  if (std::ranges::min(pattern.quadrants_, {}, &Quadrant::count).count < kFewestSamples)
    return std::nullopt;
  return pattern;
}

// Halfway between the darkest and the brightest sample, once that share is set aside at either end.
int CornerPattern::MidPercentileThreshold(int64_t percent) const {
  int64_t count = 0;
  for (const Quadrant& quadrant : quadrants_)
    count += quadrant.count;
  // Walks inwards from one end until more than the share has been passed. Of 200 samples at 5
  // percent, 10 are skipped and the grey level of the 11th is returned. There must be samples, and
  // the percentage must be below 100, or the walk would leave the histogram.
  const auto firstKept = [&](int grey, int step) {
    for (int64_t toSkip = count * percent / 100;; grey += step) {
      for (const Quadrant& quadrant : quadrants_)
        toSkip -= quadrant.histogram[grey];
      if (toSkip < 0)
        return grey;
    }
  };
  return (firstKept(0, 1) + firstKept(UINT8_MAX, -1)) / 2;
}

double CornerPattern::Score(Polarity polarity) const {
  // The pointer is shifted so that compressed[grey] is the entry for grey minus threshold; both
  // lie in 0 to 255, so the index stays within 0 to 510. Bright squares at 200 and dark ones at 40
  // give a threshold of 120, entries of 109 and -109, and a score of 109 / 127 = 0.86.
  const int8_t* compressed = &GetSignedCubeRootTable()[UINT8_MAX - MidPercentileThreshold(kOutlierPercent)];
  const auto compress = [compressed](int grey) { return compressed[grey]; };
  const auto mean = [&](int quadrant) { return quadrants_[quadrant].Mean(compress); };
  constexpr double kPerMeanSum = 1.0 / (4 * INT8_MAX);
  return SignOf(polarity) * (mean(0) - mean(1) - mean(2) + mean(3)) * kPerMeanSum;
}

double CornerPattern::Clarity(Polarity polarity) const {
  const auto mean = [&](int quadrant) {
    return SignOf(polarity) * quadrants_[quadrant].Mean(std::identity());
  };
  const std::array means = {mean(0), mean(1), mean(2), mean(3)};
  const auto [lowest, highest] = std::ranges::minmax(means);
  // The weakest square of one diagonal is set against the strongest of the other. Means of 200,
  // 40, 60 and 180 give (180 - 60) / (200 - 40) = 0.75, while 200, 40, 40 and 40 give 0.
  const double gap = std::min(means[0], means[3]) - std::max(means[1], means[2]);
  return highest > lowest ? gap / (highest - lowest) : 0;
}

double CornerPattern::Purity() const {
  // The variance of rounding to whole grey levels. It keeps the divisor above zero when all four
  // squares are perfectly even.
  constexpr double kRoundingVariance = 1.0 / 12;
  std::array<double, 4> means;
  double variance = kRoundingVariance;
  for (size_t i = 0; i < means.size(); ++i) {
    means[i] = quadrants_[i].Mean(std::identity());
    variance += (quadrants_[i].Mean([](int grey) { return grey * grey; }) - means[i] * means[i]) / 4;
  }
  return std::abs(means[0] - means[1] - means[2] + means[3]) / 2 / std::sqrt(variance);
}

bool CornerPattern::IsCorner(Polarity polarity) const {
  return Score(polarity) > kLowestCornerScore && Clarity(polarity) > kLowestClarity;
}

bool CornerPattern::IsFlawless(Polarity polarity) const {
  return Clarity(polarity) > kFlawlessClarity && Purity() > kFlawlessPurity;
}

}  // namespace qvl::cal::grid
