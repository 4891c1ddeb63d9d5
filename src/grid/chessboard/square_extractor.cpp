/*
 * Turns a grey window into a list of measured squares of one colour. The window is first changed
 * so that touching squares come apart, then thresholded, and the blobs that survive the exclusions
 * are read out one by one. Each stage writes to a work buffer or blob table held by the extractor,
 * which the next stage reads, so the order is fixed and one extractor cannot serve two threads at
 * once. The same query must go through all stages, as it decides both what is measured and what is
 * read.
 */
#include "grid/chessboard/square_extractor.h"

#include <algorithm>

#include "platform/image/arithmetic.h"
#include "platform/image/filter.h"
#include "platform/image/morphology.h"
#include "platform/image/statistics.h"
#include "platform/image/threshold.h"
#include "platform/image/watershed.h"

namespace qvl::cal::grid {
namespace {

using blob::Feature;

constexpr double kMinimumArea = 16;
constexpr double kMaximumCompactness = 3;
constexpr int kFullSmoothing = 80;
constexpr int kLightSmoothing = 50;
constexpr int64_t kMedianPercent = 50;

// A tenth of the contrast. Black and white take no part in measuring it, since masks are painted in them.
int64_t MinimumBasinDepth(const core::ImageBufferInfo& window, std::optional<int64_t> contrast) {
  constexpr int64_t kDepthsPerContrast = 10;
  constexpr int64_t kSmallestDepth = 3;
  if (!contrast) {
    const auto extremes = image::FindExtremesWithin(window, {1, UINT8_MAX - 1}).value_or(image::Extremes{});
    contrast = extremes.maximum - extremes.minimum;
  }
  // A contrast of 120 asks for basins 12 deep; one of 20 would give 2 and is raised to 3, so that
  // slight noise does not split a square.
  return std::max(*contrast / kDepthsPerContrast, kSmallestDepth);
}

// Every n-th point, such that 64 to 126 remain of a long outline. Distances between outlines cost the square.
std::vector<Point2d> ThinOutline(const std::vector<Point2d>& outline, Point2d offset) {
  constexpr int64_t kFewestSteps = 63;
  // An outline of 200 points gives step 199 / 63 = 3 and keeps 67 points. Up to 126 points the
  // step is 1 and all stay; an empty outline stays empty.
  const int64_t step = std::max<int64_t>((std::ssize(outline) - 1) / kFewestSteps, 1);
  std::vector<Point2d> thinned;
  thinned.reserve(outline.size() / step + 1);
  for (int64_t i = 0; i < std::ssize(outline); i += step)
    thinned.push_back(offset + outline[i]);
  return thinned;
}

}  // namespace

SquareList CChessboardSquareExtractor::ExtractSquares(const core::ImageBufferInfo& window, Point2d offset,
                                                      const SquareQuery& query) {
  MeasureBlobs(Binarise(Separate(window, query), query), window, query);
  SquareList squares;
  for (const double label : blobs_.Values(Feature::Label))
    squares.push_back(ReadSquare(static_cast<int64_t>(label), offset, query));
  return squares;
}

const core::ImageBufferInfo& CChessboardSquareExtractor::Separate(const core::ImageBufferInfo& window,
                                                                  const SquareQuery& query) {
  const bool bright = query.polarity == Polarity::Bright;
  const core::ImageBufferInfo& separated = separated_.Resize(window.width, window.height);
  // Eroding shrinks bright areas and dilating shrinks dark ones, so either way it is the wanted
  // squares that lose their touching corners.
  if (query.separation == Separation::Shaving) {
    (bright ? image::Erode : image::Dilate)(window, separated, query.iterationCount);
    return separated;
  }

  const core::ImageBufferInfo& basins = basins_.Resize(window.width, window.height);
  // The separated buffer holds the smoothed image only until the watershed has read it. The result
  // below is built from the unsmoothed window, so the threshold sees the original grey levels.
  image::Smooth(window, separated, query.smoothLightly ? kLightSmoothing : kFullSmoothing);
  image::Watershed(separated, basins, MinimumBasinDepth(window, query.contrast),
                   bright ? image::BasinKind::Maxima : image::BasinKind::Minima);
  // The cuts must take the colour of the background: black between bright squares, white between
  // dark ones. Hence the mask is inverted before it is merged into the window for dark squares.
  if (bright) {
    image::And(window, basins, separated);
  } else {
    image::Not(basins, basins);
    image::Or(window, basins, separated);
  }
  return separated;
}

const core::ImageBufferInfo& CChessboardSquareExtractor::Binarise(const core::ImageBufferInfo& separated,
                                                                  const SquareQuery& query) {
  // A given grey level overrides the median split, which overrides the automatic choice. Both of
  // the latter look at the separated image, cuts or shaving included.
  const int64_t level = query.grey            ? *query.grey
                        : query.splitAtMedian ? image::PercentileThreshold(separated, kMedianPercent)
                                              : image::AutomaticThreshold(separated);
  const core::ImageBufferInfo& binary = binary_.Resize(separated.width, separated.height);
  // The two conditions complement each other: at level 100, a pixel of 100 is dark and one of 101
  // is bright.
  image::Threshold(
      separated, binary,
      query.polarity == Polarity::Bright ? image::Condition::Greater : image::Condition::LessOrEqual, level);
  return binary;
}

// The cheap exclusions come first, so that the costly features are measured on few blobs.
void CChessboardSquareExtractor::MeasureBlobs(const core::ImageBufferInfo& binary,
                                              const core::ImageBufferInfo& window, const SquareQuery& query) {
  blobs_.Calculate(binary);
  // This lower limit holds even when the query turns off filtering by area. A blob of exactly 16
  // pixels stays.
  blobs_.Exclude(Feature::Area, blob::Condition::Less, kMinimumArea);
  if (query.filterByArea) {
    blobs_.Exclude(Feature::Area, blob::Condition::Greater, areaLimit_);
    blobs_.Calculate(binary, {Feature::Compactness});
    blobs_.Exclude(Feature::Compactness, blob::Condition::Greater, kMaximumCompactness);
  }
  blobs_.Calculate(binary,
                   {Feature::MinimumDiameter, Feature::MaximumDiameter, Feature::MaximumDiameterAngle});
  // Mean grey is taken from the untouched window, since the separated image has shifted or painted
  // grey levels.
  if (query.describe)
    blobs_.Calculate(binary, {Feature::MeanGrey, Feature::OutlineLength}, &window);
}

ChessboardSquare CChessboardSquareExtractor::ReadSquare(int64_t label, Point2d offset,
                                                        const SquareQuery& query) const {
  const auto value = [&](Feature feature) { return blobs_.Value(label, feature); };
  // A watershed query may carry an iteration count too, but nothing was shaved then, so nothing
  // may be added back.
  const int64_t shaved = query.separation == Separation::Shaving ? query.iterationCount : 0;
  // Shaving takes pixels off both ends of a diameter: with 2 iterations, a measured 16 becomes 20
  // again. The centre needs only the shift from window to image coordinates.
  ChessboardSquare square = {
      .centre = offset + Point2d{value(Feature::CentreX), value(Feature::CentreY)},
      .polarity = query.polarity,
      .iterationCount = shaved,
      .sizeA = value(Feature::MinimumDiameter) + static_cast<double>(2 * shaved),
      .sizeB = value(Feature::MaximumDiameter) + static_cast<double>(2 * shaved),
      .angle = value(Feature::MaximumDiameterAngle),
  };
  // These features were measured only under the same flag. Without it the grey level stays unset
  // and the contour empty. The mean is cut to a whole number, 87.9 to 87.
  if (query.describe) {
    square.greyLevel = static_cast<int64_t>(value(Feature::MeanGrey));
    square.contour = ThinOutline(blobs_.Outline(label), offset);
  }
  return square;
}

}  // namespace qvl::cal::grid
