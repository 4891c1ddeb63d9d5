/*
 * Finds a camera pose despite wrong sightings by fitting many small random samples and keeping the
 * pose with the lowest cost. A plan first fixes the sample size and the number of draws, either
 * from the settings or from what a budget affords. One solver and one sampler then serve the whole
 * search, passing each sample on through a buffer that the next draw overwrites.
 */
#include "models/camera/robust_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "numeric/random_generator.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

constexpr int64_t kSmallestSampleSize = 4;

// The draws after which a sample without outliers has come up with the given confidence.
double RequiredIterations(int64_t pointCount, int64_t outliers, int64_t sampleSize,
                          double confidencePercent) {
  // Chance that all draws without replacement are good. With 10 points, 2 outliers and samples of
  // 5 it is 8/10 * 7/9 * 6/8 * 5/7 * 4/6 = 0.222, so 99 percent confidence takes ln 0.01 / ln
  // 0.778 = 18.3, hence 19 draws.
  double cleanChance = 1;
  for (int64_t i = 0; i < sampleSize; ++i)
    cleanChance *= static_cast<double>(pointCount - outliers - i) / static_cast<double>(pointCount - i);
  return std::ceil(std::log1p(-0.01 * confidencePercent) / std::log1p(-cleanChance));
}

// The cap keeps the conversion defined, since a double beyond the range of int64_t, or an infinite
// one, has no valid cast.
int64_t ToIterationCount(double iterations) {
  constexpr double kLargestCount = 0x1p62;
  return static_cast<int64_t>(std::min(std::ceil(iterations), kLargestCount));
}

SamplingPlan PlanWithinBudget(const Model3dSettings& settings, int64_t pointCount) {
  // Four points always agree with some pose, so samples that small are a last resort.
  const int64_t fewestInliers =
      pointCount > kSmallestSampleSize + 1 ? kSmallestSampleSize + 1 : kSmallestSampleSize;
  // Keeps at least five inliers, or four when there are no more than five points. So 6 points
  // allow for one outlier at most, whatever the settings ask for.
  const int64_t mostOutliers = std::min(settings.outlierCount, pointCount - fewestInliers);
  const int64_t largestSample =
      std::min({settings.maxSampleSize, pointCount - mostOutliers, kLargestSampleSize});

  // The budget is counted in fits of the smallest sample; each further point multiplies a fit's cost.
  const double budget = std::pow(settings.sampleCostFactor, kSmallestSampleSize) *
                        static_cast<double>(settings.iterationBudget);
  // Takes the first affordable plan, with outliers before sample size. With a cost factor of 2, an
  // iteration budget of 100, 10 points and 99 percent confidence, the budget is 1600. Three
  // outliers need 53 * 32 = 1696 at size 5, which is too much; two need 19 * 32 = 608. As fewer
  // outliers are covered than the three asked for, the whole budget is spent: 1600 / 32 = 50
  // draws.
  for (int64_t outliers = mostOutliers; outliers >= 1; --outliers) {
    const int64_t smallestSample = outliers == 1 ? kSmallestSampleSize : kSmallestSampleSize + 1;
    for (int64_t size = largestSample; size >= smallestSample; --size) {
      const double required = RequiredIterations(pointCount, outliers, size, settings.confidencePercent);
      const double fitCost = std::pow(settings.sampleCostFactor, size);
      if (required * fitCost <= budget)
        return {size, ToIterationCount(outliers < settings.outlierCount ? budget / fitCost : required),
                outliers};
    }
  }
  // Reached when no outliers are to be allowed for or none are affordable: a single fit of the
  // largest sample.
  return {largestSample, 1, 0};
}

// Draws samples by shuffling the front of a permutation of the sightings.
class Sampler {
 public:
  Sampler(std::span<const Sighting> sightings, int64_t sampleSize)
      : sightings_(sightings), order_(sightings.size()), sample_(sampleSize) {
    constexpr int32_t kSeed = -42;
    generator_.ReseedRandomGenerator(static_cast<uint32_t>(kSeed));
    std::iota(order_.begin(), order_.end(), 0);
  }

  std::span<const Sighting> DrawRobustSample() {
    for (int64_t place = 0; place < std::ssize(sample_); ++place) {
      // Swapping only with places from `place` on keeps order_ a permutation, so no sighting comes
      // twice in a sample. The first two places must be filled before the third, because they
      // define the baseline.
      std::swap(order_[place], order_[place < 2 ? DrawFrom(place) : DrawOffTheBaseline(place)]);
      sample_[place] = sightings_[order_[place]];
    }
    return sample_;
  }

 private:
  int64_t DrawFrom(int64_t first) {
    const int64_t last = std::min<int64_t>(std::ssize(order_) - 1, std::numeric_limits<int32_t>::max() - 1);
    return generator_.RandomIntegerInRange(static_cast<int32_t>(first), static_cast<int32_t>(last));
  }

  // Prefers a point whose distance from the line through the first two exceeds a quarter of theirs.
  int64_t DrawOffTheBaseline(int64_t first) {
    constexpr int kTries = 4;
    const Point3d baseline = sample_[1].world - sample_[0].world;
    // The cross product's length is the distance from the line times the baseline length, and both
    // sides are squared. For a baseline of 8 the limit is (64 / 4)^2 = 256, which a point 2 away
    // just meets and one 3 away exceeds with 576.
    const double enoughSpread = Square(SquaredLength(baseline) / 4);
    int64_t best = first;
    // Starting below zero lets the first candidate win even when it lies on the line. If the first
    // two points coincide, every spread is 0 and that candidate stays.
    double bestSpread = -1;
    for (int attempt = 0; attempt < kTries && bestSpread <= enoughSpread; ++attempt) {
      const int64_t candidate = DrawFrom(first);
      const double spread =
          SquaredLength(Cross(sightings_[order_[candidate]].world - sample_[0].world, baseline));
      if (spread > bestSpread) {
        bestSpread = spread;
        best = candidate;
      }
    }
    return best;
  }

  std::span<const Sighting> sightings_;
  std::vector<int64_t> order_;
  std::vector<Sighting> sample_;
  RandomGenerator generator_;
};

}  // namespace

SamplingPlan PlanRobustSampling(const Model3dSettings& settings, int64_t pointCount) {
  const SamplingPlan plan =
      settings.iterationMode == IterationMode::Fixed
          ? SamplingPlan{std::min(settings.fixedSampleSize, pointCount), settings.fixedIterationCount, 0}
          : PlanWithinBudget(settings, pointCount);
  // The solver needs at least four sightings, even if there are fewer points, so RobustModelSearch
  // turns such input away before it plans.
  return {std::clamp(plan.sampleSize, kSmallestSampleSize, kLargestSampleSize),
          std::max<int64_t>(plan.iterations, 1), plan.outliers};
}

std::optional<RigidPose> RobustModelSearch(const Model3dSettings& settings,
                                           std::span<const Sighting> sightings) {
  if (std::ssize(sightings) < kSmallestSampleSize)
    return std::nullopt;
  const SamplingPlan plan = PlanRobustSampling(settings, std::ssize(sightings));
  RobustPoseSolver solver(plan.sampleSize);
  Sampler sampler(sightings, plan.sampleSize);

  std::optional<RigidPose> best;
  double lowestCost = std::numeric_limits<double>::max();
  for (int64_t i = 0; i < plan.iterations; ++i) {
    const std::optional<PoseHypothesis> hypothesis = solver.FitRobustHypothesis(sampler.DrawRobustSample());
    // The strict comparison keeps the earlier of two equal poses and never accepts a NaN cost. If
    // no sample yields a pose, the result stays empty.
    if (hypothesis && hypothesis->cost < lowestCost) {
      lowestCost = hypothesis->cost;
      best = hypothesis->worldToCamera;
    }
  }
  return best;
}

}  // namespace qvl::cal
