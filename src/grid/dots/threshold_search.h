#pragma once

#include <cstdint>
#include <optional>

#include "api/context/grid_settings.h"
#include "grid/kernels/min_max_filter.h"
#include "platform/blob/qvlblob.h"
#include "platform/core/buffer.h"
#include "platform/image/statistics.h"

namespace qvl::cal::grid {

// What the locator looks for.
struct DotSearch {
  int64_t rows = 0;
  int64_t columns = 0;
  bool plainMode = false;  // no local binarisation, no grey features and no contours
  DotPolarity polarity = DotPolarity::Automatic;

  int64_t Target() const { return rows * columns; }
};

// The binarisations to try on a grey image, most promising first: against the local mid-range, then at the
// automatic threshold, then at levels an eighth of the grey range apart, alternately above and below it.
// Unless the polarity is given, each is offered for dark and for bright dots.
class CBlobThresholdSearch {
 public:
  CBlobThresholdSearch(const core::ImageBufferInfo& image, const DotSearch& search);

  // Goes back to the first binarisation.
  void ResetThresholdSearch();

  // False from the start for a uniform image.
  bool HasThresholdRange() const {
    return lowerCursor_ >= levels_.minimum || upperCursor_ <= levels_.maximum;
  }

  // Writes the next binarisation, and returns which of its pixels are the blobs; none when all have been
  // tried. An offer for the other kind of dot writes nothing: it is of the image as the caller left it.
  std::optional<blob::Foreground> NextBinarisation(const core::ImageBufferInfo& binary);

 private:
  bool PerformSubStep(int64_t subStep, const core::ImageBufferInfo& binary);
  void PrepareFilter();
  void BinariseLocally(const core::ImageBufferInfo& binary) const;
  void BinariseGlobally(int64_t level, const core::ImageBufferInfo& binary) const;
  blob::Foreground ChooseBlobPolarity(const core::ImageBufferInfo& binary) const;

  const core::ImageBufferInfo& image_;
  DotSearch search_;
  int64_t subStep_ = 0;
  blob::Foreground foreground_ = blob::Foreground::Zero;

  image::Extremes levels_;  // that occur in the image
  int64_t lowerCursor_ = 0;
  int64_t upperCursor_ = 0;
  int64_t levelStep_ = 1;

  MinMaxFilter filter_;
  int64_t offset_ = 0;  // the residual that counts as clearly darker or brighter
};

}  // namespace qvl::cal::grid
