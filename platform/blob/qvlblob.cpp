/*
 * Implements the exported functions by casting the opaque handles to the structs defined here and
 * passing the work to MeasuredBlobs. QblobCalculate fills a result, QblobSelect thins it out, and
 * the getters and the drawing functions read what is left. The result also remembers the state of
 * the image it was computed from, which decides whether the next calculation may keep its blobs.
 * QblobReconstruct needs no result: it builds its own blobs and drops them on return.
 */
#include "platform/blob/qvlblob.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/blob/measured_blobs.h"
#include "platform/core/buffer.h"

namespace qvl::blob {
namespace {

using core::ImageBufferInfo;

// Equal as long as an image is the same window on the same pixels, unwritten.
struct ImageState {
  explicit ImageState(const ImageBufferInfo& image)
      : id(image.id),
        firstPixel(image.Row<uint8_t>(0)),
        width(image.width),
        height(image.height),
        writeCount(core::WriteCount(image)) {}

  friend bool operator==(const ImageState&, const ImageState&) = default;

  QVL_ID id;
  // Compared as an address, which tells apart windows of one size that begin at different pixels.
  const uint8_t* firstPixel;
  int64_t width, height;
  uint64_t writeCount;
};

struct SelectedFeatures final : FeatureList {
  std::vector<Feature> features;
};

struct Analysis final : Result {
  Foreground foreground = Foreground::NonZero;
  std::optional<ImageState> source;  // of the blobs, while they may be kept
  MeasuredBlobs blobs;
};

// The cast is unchecked: the pointer must come from QblobAllocResult and must not be null.
Analysis& AnalysisOf(Result* result) { return static_cast<Analysis&>(*result); }
const MeasuredBlobs& BlobsOf(const Result* result) { return static_cast<const Analysis&>(*result).blobs; }

uint8_t LargestSample(const ImageBufferInfo& image) {
  return image.type == core::SampleType::Binary ? 1 : 255;
}

// Sets the runs, grown by the margin, as far as they lie in the image.
void Paint(std::span<const Run> runs, int64_t margin, uint8_t value, const ImageBufferInfo& image) {
  for (const Run& run : runs) {
    // Clipped at both sides: x = 2, length 3 and margin 4 in an image 10 wide give columns 0 to 8,
    // with `end` at 9.
    const int64_t begin = std::max<int64_t>(run.x - margin, 0);
    const int64_t end = std::min(run.x + run.length + margin, image.width);
    const int64_t bottom = std::min(run.y + margin, image.height - 1);
    // A run wholly outside the columns has begin >= end; without that test the negative difference
    // would become a huge size for memset.
    for (int64_t y = std::max<int64_t>(run.y - margin, 0); y <= bottom && begin < end; ++y)
      std::memset(image.Row<uint8_t>(y) + begin, value, end - begin);
  }
}

// Makes the whole image background, and returns the value of its foreground.
uint8_t ClearToBackground(const ImageBufferInfo& image, Foreground foreground) {
  // On 8-bit images Foreground::Zero clears to 255 and returns 0, and NonZero clears to 0 and
  // returns 255.
  const uint8_t background = foreground == Foreground::Zero ? LargestSample(image) : 0;
  for (int64_t y = 0; y < image.height; ++y)
    std::memset(image.Row<uint8_t>(y), background, image.width);
  core::MarkWritten(image);
  return LargestSample(image) - background;
}

}  // namespace
}  // namespace qvl::blob

using namespace qvl::blob;

FeatureList* QblobAllocFeatureList() { return new SelectedFeatures; }

Result* QblobAllocResult() { return new Analysis; }

void QblobFree(Object* object) { delete object; }

void QblobControlInt64(Result* result, Control control, int64_t value) {
  Analysis& analysis = AnalysisOf(result);
  // A value other than Zero counts as NonZero.
  if (control == Control::Foreground)
    analysis.foreground = Foreground{value} == Foreground::Zero ? Foreground::Zero : Foreground::NonZero;
  // Happens for every control, even one that is not handled above. The present blobs stay readable
  // until the next calculation.
  analysis.source.reset();
}

void QblobControlDouble(Result* result, Control control, double value) {
  // NaN and values beyond the int32 range fail this test and are ignored, which keeps the cast
  // defined. Others lose their fraction: 256.9 becomes 256.
  if (std::abs(value) <= std::numeric_limits<int32_t>::max())
    QblobControlInt64(result, control, static_cast<int64_t>(value));
}

void QblobSelectFeature(FeatureList* list, Feature feature) {
  std::vector<Feature>& features = static_cast<SelectedFeatures*>(list)->features;
  // A repeated feature is dropped, so that MeanGrey, which is not cached, is not computed twice in
  // one calculation.
  if (std::find(features.begin(), features.end(), feature) == features.end())
    features.push_back(feature);
}

void QblobCalculate(const ImageBufferInfo* binary, const ImageBufferInfo* grey, const FeatureList* list,
                    Result* result) {
  Analysis& analysis = AnalysisOf(result);
  // An empty source differs from every state. An image whose id is Q_NULL is analysed afresh each
  // time, whatever was stored.
  if (const ImageState state(*binary); binary->id == Q_NULL || analysis.source != state) {
    analysis.blobs = {};  // first, so that the old and the new runs are never held at once
    analysis.blobs = MeasuredBlobs(*binary, analysis.foreground);
    analysis.source = state;
  }
  // Also runs when the blobs were kept: boundaries and calipers already present are skipped, but
  // MeanGrey is computed again from the given image.
  for (const Feature feature : static_cast<const SelectedFeatures*>(list)->features)
    analysis.blobs.Measure(feature, grey);
}

void QblobSelect(Result* result, Selection selection, Feature feature, Condition condition, double first,
                 double second) {
  // The source stays set, so a further calculation on the unchanged image does not bring excluded
  // blobs back.
  AnalysisOf(result).blobs.Select(selection, feature, condition, first, second);
}

int64_t QblobGetNumber(const Result* result) { return BlobsOf(result).Count(); }

void QblobGetResult(const Result* result, Feature feature, double* values) {
  const MeasuredBlobs& blobs = BlobsOf(result);
  for (int64_t i = 0; i < blobs.Count(); ++i)
    values[i] = blobs.Value(i, feature);
}

void QblobGetResultSingle(const Result* result, int64_t label, Feature feature, double* values) {
  const MeasuredBlobs& blobs = BlobsOf(result);
  const std::optional<int64_t> index = blobs.IndexOfLabel(label);
  // For an unknown or excluded label a plain feature yields NaN, while the outline features write
  // nothing.
  if (feature != Feature::OutlineX && feature != Feature::OutlineY) {
    *values = index ? blobs.Value(*index, feature) : std::numeric_limits<double>::quiet_NaN();
  } else if (index) {
    // Traced on each call, always from the blob's first pixel, so the x and y values of two calls
    // pair up by position.
    for (const Pixel pixel : blobs.Outline(*index))
      *values++ = feature == Feature::OutlineX ? pixel.x : pixel.y;
  }
}

void QblobGetRuns(const Result* result, int64_t label, Run* runs) {
  const MeasuredBlobs& blobs = BlobsOf(result);
  if (const std::optional<int64_t> index = blobs.IndexOfLabel(label))
    std::copy_n(blobs.Runs(*index).begin(), blobs.Runs(*index).size(), runs);
}

void QblobFill(const Result* result, const ImageBufferInfo* image, int64_t value) {
  const MeasuredBlobs& blobs = BlobsOf(result);
  // On an 8-bit image 300 becomes 255 and -5 becomes 0; on a binary one 300 becomes 1.
  const auto sample = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, LargestSample(*image)));
  for (int64_t i = 0; i < blobs.Count(); ++i)
    Paint(blobs.Runs(i), 0, sample, *image);
  qvl::core::MarkWritten(*image);
}

void QblobDraw(const Result* result, const ImageBufferInfo* image, Foreground foreground, int64_t margin) {
  const MeasuredBlobs& blobs = BlobsOf(result);
  const uint8_t sample = ClearToBackground(*image, foreground);
  for (int64_t i = 0; i < blobs.Count(); ++i)
    Paint(blobs.Runs(i), margin, sample, *image);
}

void QblobReconstruct(const ImageBufferInfo* mask, const ImageBufferInfo* seed,
                      const ImageBufferInfo* destination, Foreground foreground) {
  const BlobSet blobs(*mask, foreground);
  const BitPlane seeds(*seed, foreground);
  // Comes after both inputs have been turned into runs and bits; done earlier, it would wipe them
  // if the destination shared their pixels.
  const uint8_t sample = ClearToBackground(*destination, foreground);
  for (int64_t blob = 0; blob < blobs.Count(); ++blob) {
    const std::span<const Run> runs = blobs.Runs(blob);
    // One seed pixel in one run is enough to paint the whole blob. The mask's coordinates index
    // the seed's bits directly, hence the need for equal sizes.
    if (std::any_of(runs.begin(), runs.end(), [&](const Run& run) { return seeds.IsAnySet(run); }))
      Paint(runs, 0, sample, *destination);
  }
}
