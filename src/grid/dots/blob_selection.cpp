/*
 * Narrows the blobs of a binary image down to the expected number of dots. The two Select
 * functions that take a target and return a bool share one loop over a table of steps: each step
 * measures a feature, finds the window of values that agree best and excludes what lies outside a
 * band around it. The other functions exclude by fixed limits or by label. All of them leave their
 * result in the blob analysis that the caller passes in, so exclusions add up from step to step.
 */
#include "grid/dots/blob_selection.h"

#include <algorithm>
#include <limits>
#include <span>

#include "numeric/statistics.h"
#include "platform/core/buffer_copy.h"

namespace qvl::cal::grid {
namespace {

using blob::Condition;
using blob::Feature;

// When the binary image is redrawn with the blobs that are left.
enum class Redraw { Never, Around, Before };

struct FilterStep {
  Feature feature;
  double deviations;                // the band's half-width, in standard deviations of the best window
  bool onlyWhenFewAreLeft = false;  // fewer than kFewPerTarget times the target
  Redraw redraw = Redraw::Never;
};

// With a target of 100, such a step runs only while 101 to 149 blobs are left.
constexpr double kFewPerTarget = 1.5;

// Dots of one ink may differ by this many grey levels under uneven light.
constexpr double kLeastGreyHalfWidth = 20;

// The order matters, since each window is found among the blobs that earlier steps left. Centres
// spread evenly over an upright square reach about 1.73 standard deviations from their mean, and
// about 2.45 when it is turned by 45 degrees, so 2.5 still holds the whole grid.
constexpr FilterStep kSteps[] = {
    {Feature::MeanGrey, 5, true, Redraw::Around},
    {Feature::Compactness, 5},
    {Feature::MeanGrey, 4, true, Redraw::Around},
    {Feature::Area, 3.5},
    {Feature::Roughness, 5},
    {Feature::MeanGrey, 4, true, Redraw::Around},
    {Feature::Elongation, 3.5},
    {Feature::Perimeter, 3.5},
    {Feature::CentreX, 2.5},
    {Feature::CentreY, 2.5},
    {Feature::MeanGrey, 3, false, Redraw::Before},
};

constexpr FilterStep kBinaryOnlySteps[] = {
    {Feature::Area, 3.5},    {Feature::Elongation, 3.5}, {Feature::Perimeter, 3.5},
    {Feature::CentreX, 2.5}, {Feature::CentreY, 2.5},
};

// A dot seen at 78 degrees.
constexpr double kMostElongation = 5;

// Positions are compared by their difference, and may be cut anywhere. Other features are compared by their
// ratio, and the band holds at least the window itself.
void KeepBlobsInRobustRange(const FilterStep& step, int64_t target, BlobAnalysis& blobs) {
  const bool isPosition = step.feature == Feature::CentreX || step.feature == Feature::CentreY;
  std::vector<double> values = blobs.Values(step.feature);
  const StatisticsAccumulator window = ComputeWindowedStatistics(
      values, target, isPosition ? WindowDistance::Absolute : WindowDistance::Ratio);

  // The floor matters for very even dots: with a mean grey of 100, a deviation of 2 and 5
  // deviations, the half-width would be 10 but becomes 20, so the band is at least 80 to 120.
  const double halfWidth = std::max(window.standardDeviation * step.deviations,
                                    step.feature == Feature::MeanGrey ? kLeastGreyHalfWidth : 0);
  const double low = window.mean - halfWidth;
  const double high = window.mean + halfWidth;
  blobs.Exclude(step.feature, Condition::Outside, isPosition ? low : std::min(low, window.minimum),
                isPosition ? high : std::max(high, window.maximum));
}

// The blobs that are left, alone in the image.
void RedrawBlobs(const core::ImageBufferInfo& binary, blob::Foreground foreground,
                 const BlobAnalysis& blobs) {
  const bool areZero = foreground == blob::Foreground::Zero;
  core::FillBuffer(binary, areZero ? 1 : 0);
  blobs.Fill(binary, areZero ? 0 : 1);
}

bool RunFilterSteps(std::span<const FilterStep> steps, const core::ImageBufferInfo& binary,
                    const core::ImageBufferInfo* grey, blob::Foreground foreground, int64_t target,
                    BlobAnalysis& blobs) {
  FindBlobs(binary, blobs);
  for (const FilterStep& step : steps) {
    if (blobs.Count() <= target)
      break;
    if (step.onlyWhenFewAreLeft &&
        static_cast<double>(blobs.Count()) >= kFewPerTarget * static_cast<double>(target))
      continue;
    // Exclusions act on the analysis alone; the image catches up only when it is redrawn.
    if (step.redraw != Redraw::Never)
      RedrawBlobs(binary, foreground, blobs);
    blobs.Calculate(binary, {step.feature}, grey);
    KeepBlobsInRobustRange(step, target, blobs);
    if (step.redraw == Redraw::Around)
      RedrawBlobs(binary, foreground, blobs);
  }
  // The count can also end up below the target, as when a position step cuts into its own window.
  // That is a failure too.
  return blobs.Count() == target;
}

}  // namespace

void FindBlobs(const core::ImageBufferInfo& binary, BlobAnalysis& blobs) {
  blobs.Calculate(binary);
  blobs.IncludeOnly(Feature::Area, Condition::Inside, kMinimumBlobSize, std::numeric_limits<double>::max());
}

bool SelectGridBlobs(const core::ImageBufferInfo& binary, const core::ImageBufferInfo& grey,
                     blob::Foreground foreground, int64_t target, BlobAnalysis& blobs) {
  return RunFilterSteps(kSteps, binary, &grey, foreground, target, blobs);
}

// None of its steps uses grey levels or redraws, so it needs no grey image, and the foreground
// passed on has no effect.
bool SelectGridBlobsBinaryOnly(const core::ImageBufferInfo& binary, int64_t target, BlobAnalysis& blobs) {
  return RunFilterSteps(kBinaryOnlySteps, binary, nullptr, blob::Foreground::NonZero, target, blobs);
}

// Empty when there are too few blobs to begin with. The count is not checked again after the
// elongated ones go, so the result can hold fewer than `target` dots.
std::vector<GridDot> SelectPossibleDots(const core::ImageBufferInfo& binary, int64_t target,
                                        BlobAnalysis& blobs) {
  FindBlobs(binary, blobs);
  if (blobs.Count() < target)
    return {};
  blobs.Calculate(binary, {Feature::Elongation});
  blobs.Exclude(Feature::Elongation, Condition::Greater, kMostElongation);
  return DescribeDots(blobs);
}

// Excludes the blobs whose labels are not in the lattice. The largest double, put after the sorted
// labels, ensures that the search for the next wanted label finds one. With blobs 1 to 6 and dots
// 2 and 5, the exclusions are 1 to 1, 3 to 4, and 6 upwards; label 4 is skipped because the
// stretch from 3 covers it. This relies on the blobs' labels coming in ascending order.
void KeepOnlyDots(const DotLattice& lattice, BlobAnalysis& blobs) {
  std::vector<double> wanted;
  for (const GridDot& dot : lattice.Elements())
    wanted.push_back(static_cast<double>(dot.label));
  std::sort(wanted.begin(), wanted.end());
  wanted.push_back(std::numeric_limits<double>::max());

  // One exclusion for each stretch of other labels.
  double excludedUpTo = 0;
  for (const double label : blobs.Values(Feature::Label)) {
    const double nextWanted = *std::lower_bound(wanted.begin(), wanted.end(), label);
    if (label != nextWanted && label > excludedUpTo) {
      excludedUpTo = nextWanted - 1;
      blobs.Exclude(Feature::Label, Condition::Inside, label, excludedUpTo);
    }
  }
}

}  // namespace qvl::cal::grid
