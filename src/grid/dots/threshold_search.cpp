/*
 * Turns a grey image into one binary image after another, so that a caller can stop at the first
 * that shows its dots. A step counter drives the sequence: each call resumes after the last step,
 * passes over those that do not apply, and ends once both level cursors have left the grey range.
 * Order matters, because the second local step reuses the residual and offset of the first, and
 * the odd steps from 3 on reuse the image itself.
 */
#include "grid/dots/threshold_search.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "foundation/bindings/blob_analysis.h"
#include "foundation/bindings/blob_binding.h"
#include "grid/dots/blob_selection.h"
#include "numeric/statistics.h"
#include "platform/image/filter.h"
#include "platform/image/morphology.h"
#include "platform/image/threshold.h"

namespace qvl::cal::grid {
namespace {

using blob::Foreground;
using core::SampleType;

constexpr int64_t kFirstLocalStep = 0;
constexpr int64_t kSecondLocalStep = 1;
constexpr int64_t kAutomaticThresholdStep = 2;

constexpr int64_t kStepsInGreyRange = 8;

constexpr int kSmoothingLevel = 15;
constexpr double kLocalWindowSize = 20;
constexpr int64_t kLargestOffset = 10;

// More seeds than one in 200 pixels are noise, which erosion thins out.
constexpr double kMostSeedsPerPixel = 0.005;
constexpr int kMostSeedErosions = 10;

Foreground Opposite(Foreground foreground) {
  return foreground == Foreground::Zero ? Foreground::NonZero : Foreground::Zero;
}

int64_t CountBinaryBlobs(const core::ImageBufferInfo& binary, Foreground foreground) {
  BlobAnalysis blobs(foreground);
  blobs.Calculate(binary);
  return blobs.Count();
}

// The coefficient of variation of the `target` most similar areas.
double ScoreAreaSpread(const core::ImageBufferInfo& binary, Foreground foreground, int64_t target) {
  BlobAnalysis blobs(foreground);
  FindBlobs(binary, blobs);
  // Too few blobs give the worst possible score, so this polarity cannot beat one that has enough
  // of them.
  if (blobs.Count() < target)
    return std::numeric_limits<double>::max();
  std::vector<double> areas = blobs.Values(blob::Feature::Area);
  const StatisticsAccumulator window = ComputeWindowedStatistics(areas, target, WindowDistance::Ratio);
  // Dividing by the mean makes the score independent of dot size, so that small dark blobs and
  // large bright ones compare fairly.
  return window.standardDeviation / window.mean;
}

}  // namespace

CBlobThresholdSearch::CBlobThresholdSearch(const core::ImageBufferInfo& image, const DotSearch& search)
    : image_(image), search_(search), filter_(kLocalWindowSize) {
  ResetThresholdSearch();
}

void CBlobThresholdSearch::ResetThresholdSearch() {
  subStep_ = kFirstLocalStep;
  offset_ = kLargestOffset;
  levels_ = image::FindExtremes(image_);
  const int64_t range = levels_.maximum - levels_.minimum;
  // A uniform image gets both cursors just outside its single level, which makes HasThresholdRange
  // false before any step runs.
  lowerCursor_ = range == 0 ? levels_.minimum - 1 : image::AutomaticThreshold(image_);
  upperCursor_ = range == 0 ? levels_.maximum + 1 : lowerCursor_;
  // Rounded to the nearest eighth: a range of 200 gives 204 / 8 = 25. A range of 3 would give 0,
  // and the minimum of 1 keeps the cursors moving, without which the search would not end.
  levelStep_ = std::max<int64_t>((range + kStepsInGreyRange / 2) / kStepsInGreyRange, 1);
}

std::optional<Foreground> CBlobThresholdSearch::NextBinarisation(const core::ImageBufferInfo& binary) {
  while (HasThresholdRange()) {
    // The counter advances even when a step does not apply; otherwise the loop would repeat that
    // step for ever.
    if (PerformSubStep(subStep_++, binary))
      return foreground_;
  }
  return std::nullopt;
}

// False for a sub-step that does not apply.
bool CBlobThresholdSearch::PerformSubStep(int64_t subStep, const core::ImageBufferInfo& binary) {
  const bool isAutomatic = search_.polarity == DotPolarity::Automatic;
  const Foreground given = search_.polarity == DotPolarity::Bright ? Foreground::NonZero : Foreground::Zero;
  switch (subStep) {
    case kFirstLocalStep:
      if (search_.plainMode)
        return false;
      foreground_ = Opposite(given);  // the residual is positive where the image is dark
      PrepareFilter();
      BinariseLocally(binary);
      return true;
    case kSecondLocalStep:
      if (search_.plainMode || !isAutomatic)
        return false;
      // The residual is not computed again: swapping the foreground is enough to reverse the signs
      // of both offsets in BinariseLocally.
      foreground_ = Opposite(foreground_);
      BinariseLocally(binary);
      return true;
    case kAutomaticThresholdStep:
      filter_.ReleaseMinMaxFilter();
      BinariseGlobally(lowerCursor_, binary);
      foreground_ = isAutomatic ? ChooseBlobPolarity(binary) : given;
      return true;
    default: break;
  }
  if (subStep % 2 == 1) {  // the image as it stands, for the other kind of dot
    if (!isAutomatic)
      return false;
    // The swap is not undone, so the next level is offered first for the kind of dot tried last
    // here.
    foreground_ = Opposite(foreground_);
    return true;
  }
  // Steps 4, 8, 12 move the upper cursor and steps 6, 10, 14 the lower. From a threshold of 100
  // with a level step of 25, the levels are 125, 75, 150, 50 and so on. A level out of range is
  // passed over, while the other side may still have some left.
  const int64_t level = subStep % 4 == 0 ? upperCursor_ += levelStep_ : lowerCursor_ -= levelStep_;
  const bool isInRange = level >= levels_.minimum && level <= levels_.maximum;
  if (isInRange)
    BinariseGlobally(level, binary);
  return isInRange;
}

// Without the memory for it, no residual is made, and the local binarisations leave the image as it is.
void CBlobThresholdSearch::PrepareFilter() {
  filter_.ReleaseMinMaxFilter();
  const CBufferIdHolder smoothed = CBufferIdHolder::Allocate(image_.width, image_.height, SampleType::UInt8);
  if (!smoothed)
    return;
  image::Smooth(image_, *smoothed, kSmoothingLevel);
  filter_.RunMinMaxFilter(*smoothed, Residual::Dark);
  const CBufferIdHolder& residual = filter_.ResidualImage(Residual::Dark);
  if (!residual)
    return;
  const image::Extremes residuals = image::FindExtremes(*residual);
  // The offset can only shrink here, to suit weak contrast. Residuals from -30 to 16 give 16 / 2 =
  // 8, while -50 to 40 would give 20 and leaves it at 10.
  offset_ = std::min(offset_, std::min(std::abs(residuals.minimum), residuals.maximum) / 2);
}

// A hysteresis. The mask holds whatever is not clearly background, which includes the flat inside of a dot
// wider than the window; of its blobs, those stay that hold a seed, a pixel that is clearly a dot's.
void CBlobThresholdSearch::BinariseLocally(const core::ImageBufferInfo& binary) const {
  const CBufferIdHolder seed = CBufferIdHolder::Allocate(image_.width, image_.height, SampleType::Binary);
  const CBufferIdHolder mask = CBufferIdHolder::Allocate(image_.width, image_.height, SampleType::Binary);
  if (!seed || !mask)
    return;
  // For dark dots and an offset of 8, the mask is cut at -8 and the seed at 8. Bright dots are the
  // zero pixels, so the two cuts change places.
  const int64_t maskOffset = foreground_ == Foreground::Zero ? offset_ : -offset_;
  filter_.ThresholdFilterResidual(*mask, maskOffset, Residual::Dark);
  filter_.ThresholdFilterResidual(*seed, -maskOffset, Residual::Dark);

  const auto mostSeeds =
      static_cast<int64_t>(static_cast<double>(image_.width * image_.height) * kMostSeedsPerPixel);
  // Blobs of zero pixels shrink when the non-zero pixels around them grow, hence the dilation.
  const auto shrinkBlobs = foreground_ == Foreground::Zero ? image::Dilate : image::Erode;
  for (int round = 0; round < kMostSeedErosions && CountBinaryBlobs(*seed, foreground_) > mostSeeds; ++round)
    shrinkBlobs(*seed, *seed, 1);

  EnsureBlobBinding()->QblobReconstruct(&*mask, &*seed, &binary, foreground_);
}

void CBlobThresholdSearch::BinariseGlobally(int64_t level, const core::ImageBufferInfo& binary) const {
  image::Threshold(image_, binary, image::Condition::Greater, level);
}

// A tie goes to NonZero, also when neither polarity has enough blobs. The choice only sets which
// is tried first, as the next step offers the other.
Foreground CBlobThresholdSearch::ChooseBlobPolarity(const core::ImageBufferInfo& binary) const {
  return ScoreAreaSpread(binary, Foreground::Zero, search_.Target()) <
                 ScoreAreaSpread(binary, Foreground::NonZero, search_.Target())
             ? Foreground::Zero
             : Foreground::NonZero;
}

}  // namespace qvl::cal::grid
