#include "grid/dots/locate_dots.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/bindings/blob_analysis.h"
#include "foundation/error_report.h"
#include "grid/common/temporary_image.h"
#include "grid/dots/blob_selection.h"
#include "grid/dots/centre_refinement.h"
#include "grid/dots/eccentricity.h"
#include "grid/dots/lattice_evidence.h"
#include "grid/dots/lattice_geometry.h"
#include "grid/dots/lattice_growth.h"
#include "grid/dots/lattice_ordering.h"
#include "grid/dots/threshold_search.h"
#include "numeric/point_set.h"
#include "platform/core/buffer_copy.h"
#include "platform/image/filter.h"

namespace qvl::cal::grid {
namespace {

// Fewer blobs than this lie on a lattice by chance in cluttered scenes, or are a scrap of some hatching.
constexpr int64_t kFewestDotsToGrow = 12;

// Fewer than this still do in a woven or tiled texture, so they must also prove to be ellipses. That takes
// contours, which plain mode does without.
constexpr int64_t kFewestDotsOfAnyShape = 25;

// The windows of the last resort, in pixels. Each doubles the one before.
constexpr double kSmallestWindow = 12;

// Its smoothing grows with the window, from a standard deviation of 0.75 pixels to one of 2.5.
constexpr double kSmoothingLevelPerWindow = 2.5;
constexpr double kHighestSmoothingLevel = 100;

// A residual of 1 comes from rounding alone.
constexpr int64_t kFaintestResidual = 2;

enum class DotShape { Any, Ellipse };

struct WorkingImages {
  CBufferIdHolder binary;
  CBufferIdHolder made;
  CBufferIdHolder mask;
};

PointTable2D AcceptCentres(DotLattice lattice, std::span<const Point2d> centres) {
  for (size_t i = 0; i < centres.size(); ++i)
    lattice.Elements()[i].centre = centres[i];
  return ProjectedCentres(lattice);
}

class CBlobGridLocator {
 public:
  // The other images are binary working space of the same size.
  CBlobGridLocator(const core::ImageBufferInfo& image, const DotSearch& search, const WorkingImages& working)
      : image_(image),
        search_(search),
        binary_(*working.binary),
        made_(*working.made),
        mask_(*working.mask) {}

  // Tries one binarisation after another, until one shows the grid.
  std::optional<PointTable2D> FindGridBlobs() const {
    CBlobThresholdSearch thresholds(image_, search_);
    while (const std::optional<blob::Foreground> foreground = thresholds.NextBinarisation(binary_)) {
      if (std::optional<PointTable2D> centres = FindInBinaryImage(*foreground))
        return centres;
    }
    return std::nullopt;
  }

  // Takes every pixel beyond the middle of the grey range around it for ink, however faintly. Near the dots
  // that is right under any light, if the window is wider than they are; elsewhere it turns the noise into
  // strays.
  std::optional<PointTable2D> FindFaintBlobs(double window) const {
    MinMaxFilter filter(window);
    filter.RunMinMaxFilter(image_, std::nullopt, MinMaxRoute::ImageOperations);
    if (!filter.ResidualImage(Residual::Dark) || !filter.ResidualImage(Residual::Bright))
      return std::nullopt;
    for (const Residual residual : {Residual::Dark, Residual::Bright}) {
      if (search_.polarity == (residual == Residual::Dark ? DotPolarity::Bright : DotPolarity::Dark))
        continue;
      filter.ThresholdFilterResidual(binary_, kFaintestResidual, residual);
      if (std::optional<PointTable2D> centres = FindInBinaryImage(blob::Foreground::NonZero))
        return centres;
    }
    return std::nullopt;
  }

 private:
  // The selection by likeness redraws the blobs that it keeps, and the next offer of the image, for the other
  // kind of dot, sees them alone. Where they were as many as the grid's dots but could not be ordered, it
  // sees the binarisation as it was made, as do the blobs' positions.
  std::optional<PointTable2D> FindInBinaryImage(blob::Foreground foreground) const {
    core::CopyBuffer(binary_, made_);
    const uint64_t writes = core::WriteCount(binary_);
    BlobAnalysis blobs(foreground);
    bool wasCounted = false;
    if (std::optional<PointTable2D> centres = FindByLikeness(foreground, blobs, wasCounted))
      return centres;
    if (core::WriteCount(binary_) == writes)
      return FindByPosition(binary_, blobs);  // which labels the image no more
    if (wasCounted)
      core::CopyBuffer(made_, binary_);
    BlobAnalysis all(foreground);
    return FindByPosition(made_, all);
  }

  // The dots are the blobs that look most alike.
  std::optional<PointTable2D> FindByLikeness(blob::Foreground foreground, BlobAnalysis& blobs,
                                             bool& wasCounted) const {
    const bool found = search_.plainMode
                           ? SelectGridBlobsBinaryOnly(binary_, search_.Target(), blobs)
                           : SelectGridBlobs(binary_, image_, foreground, search_.Target(), blobs);
    if (!found || ArePointsCollinear(blobs.Centres()))
      return std::nullopt;
    wasCounted = true;
    const auto lattice = OrderBlobCentresAsGrid(DescribeDots(blobs), search_.rows, search_.columns);
    return lattice && IsPlausible(*lattice) ? MeasureCentres(*lattice, blobs, DotShape::Any) : std::nullopt;
  }

  // The dots are the blobs that form a lattice. This copes with strays that look like them, with a dot that
  // does not, and with views so oblique that the triangulation does not follow the rows.
  std::optional<PointTable2D> FindByPosition(const core::ImageBufferInfo& binary, BlobAnalysis& blobs) const {
    if (search_.Target() < (search_.plainMode ? kFewestDotsOfAnyShape : kFewestDotsToGrow))
      return std::nullopt;
    const auto lattice =
        GrowDotLattice(SelectPossibleDots(binary, search_.Target(), blobs), search_.rows, search_.columns,
                       [&](const DotLattice& grown) { return IsPlausible(grown); });
    if (!lattice)
      return std::nullopt;
    KeepOnlyDots(*lattice, blobs);
    return MeasureCentres(*lattice, blobs,
                          search_.Target() < kFewestDotsOfAnyShape ? DotShape::Ellipse : DotShape::Any);
  }

  bool IsPlausible(const DotLattice& lattice) const {
    return HasGridShape(CentresOf(lattice)) && ShowsWholeGrid(image_, lattice, search_.polarity);
  }

  // By the best method that works; the last resort is the blobs' own centres.
  std::optional<PointTable2D> MeasureCentres(const DotLattice& lattice, const BlobAnalysis& blobs,
                                             DotShape shape) const {
    const std::span<const GridDot> dots = lattice.Elements();
    if (!search_.plainMode) {
      if (const auto centres = RefineCentresByEdges(mask_, image_, blobs, dots))
        return AcceptCentres(lattice, *centres);
      if (shape == DotShape::Ellipse)
        return std::nullopt;
    }
    if (const auto centres = RefineCentresByGradients(mask_, image_, blobs, dots))
      return AcceptCentres(lattice, *centres);
    return AcceptCentres(lattice, CentresOf(dots));
  }

  const core::ImageBufferInfo& image_;
  DotSearch search_;
  const core::ImageBufferInfo& binary_;
  const core::ImageBufferInfo& made_;  // the binarisation before any redraw
  const core::ImageBufferInfo& mask_;
};

std::nullopt_t ReportNotFound() {
  core::ReportError(nullptr, ErrorCode::CalibrationError,
                    u"Unable to accurately locate the calibration grid in the image.",
                    u"Cannot find the right number of rows and/or columns in the source image.");
  return std::nullopt;
}

}  // namespace

std::optional<PointTable2D> LocateBlobGrid(const core::ImageBufferInfo& image, int64_t rows, int64_t columns,
                                           bool plainMode, DotPolarity polarity) {
  const DotSearch search = {rows, columns, plainMode, polarity};
  const WorkingImages working = {AllocateTemporaryImage(image, core::SampleType::Binary),
                                 AllocateTemporaryImage(image, core::SampleType::Binary),
                                 AllocateTemporaryImage(image, core::SampleType::Binary)};
  if (!working.binary || !working.made || !working.mask)
    return std::nullopt;
  if (std::optional<PointTable2D> centres = CBlobGridLocator(image, search, working).FindGridBlobs())
    return centres;

  if (plainMode)
    return ReportNotFound();

  // The last resort, for deep shadows and heavy noise. No dot is wider than its share of the image.
  const CBufferIdHolder smoothed = AllocateTemporaryImage(image, core::SampleType::UInt8);
  if (!smoothed)
    return std::nullopt;
  const double widestDot =
      std::sqrt(static_cast<double>(image.width * image.height) / static_cast<double>(search.Target()));
  for (double window = kSmallestWindow; window < 2 * widestDot; window *= 2) {
    image::Smooth(image, *smoothed,
                  static_cast<int>(std::min(kSmoothingLevelPerWindow * window, kHighestSmoothingLevel)));
    if (auto centres = CBlobGridLocator(*smoothed, search, working).FindFaintBlobs(window))
      return centres;
  }
  return ReportNotFound();
}

}  // namespace qvl::cal::grid
