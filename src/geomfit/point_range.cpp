/*
 * Turns a range of indices into a weighted, centred sample for the fits. The range is resolved,
 * then split into one run or, where it wraps, two. The points of the runs are copied before their
 * centroid and second moments are taken. Counting uses the same split, so it agrees with what is
 * sampled.
 */
#include "geomfit/point_range.h"

#include <array>
#include <cmath>

namespace qvl::cal::geomfit {
namespace {

// Indices a step apart.
struct Run {
  int64_t start = 0;
  int64_t length = 0;
};

std::array<Run, 2> SplitIntoRuns(Points points, const PointRange& resolved) {
  const auto run = [&](int64_t start, int64_t end) { return Run{start, (end - start) / resolved.step + 1}; };
  if (resolved.start < resolved.end)
    return {run(resolved.start, resolved.end), Run{}};
  // With 10 points, start 8, end 2 and step 1, the runs are 8, 9 and 0, 1, 2. The second run
  // begins at 0 whatever the step left over in the first.
  return {run(resolved.start, std::ssize(points) - 1), run(0, resolved.end)};
}

void CentreSample(PointSample& sample) {
  Point2d sum;
  for (const auto& [point, weight] : sample.points) {
    sum += weight * point;
    sample.totalWeight += weight;
  }
  sample.centroid = sample.totalWeight == 0 ? Point2d{} : sum / sample.totalWeight;
  // The offsets hold raw positions until this second pass, which needs the finished centroid.
  for (auto& [offset, weight] : sample.points) {
    offset -= sample.centroid;
    sample.xx += weight * offset.x * offset.x;
    sample.xy += weight * offset.x * offset.y;
    sample.yy += weight * offset.y * offset.y;
  }
}

}  // namespace

std::optional<PointRange> ResolveRange(Points points, PointRange range) {
  const int64_t count = std::ssize(points);
  // Without points this gives -1, which the next test rejects.
  if (range.end == PointRange::kLastPoint)
    range.end = count - 1;
  if (range.start < 0 || range.start >= count || range.end < 0 || range.end >= count || range.step < 1)
    return std::nullopt;
  return range;
}

int64_t CountRangePoints(Points points, PointRange range) {
  const std::optional<PointRange> resolved = ResolveRange(points, range);
  if (!resolved)
    return 0;
  const auto [head, tail] = SplitIntoRuns(points, *resolved);
  return head.length + tail.length;
}

std::optional<PointSample> SamplePoints(Points points, std::optional<Weights> weights, double scale,
                                        PointRange range) {
  const std::optional<PointRange> resolved = ResolveRange(points, range);
  if (!resolved || !(scale > 0) || !std::isfinite(scale))
    return std::nullopt;

  const int64_t middle =
      resolved->start < resolved->end ? (resolved->start + resolved->end) / 2 : resolved->end / 2;
  PointSample sample{
      .first = points[resolved->start], .last = points[resolved->end], .middle = points[middle]};
  sample.points.reserve(CountRangePoints(points, range));
  for (const Run& run : SplitIntoRuns(points, *resolved)) {
    for (int64_t i = 0; i < run.length; ++i) {
      const int64_t index = run.start + i * range.step;
      if (weights && index >= std::ssize(*weights))
        return std::nullopt;
      sample.points.push_back({points[index], weights ? (*weights)[index] : 1});
    }
  }
  CentreSample(sample);
  // A coordinate that is not finite spoils the sums, and so do finite ones whose squares overflow.
  // The last point is tested by itself because the step may pass over it.
  if (!std::isfinite(sample.xx + sample.yy) || !IsFinite(sample.last))
    return std::nullopt;
  return sample;
}

}  // namespace qvl::cal::geomfit
