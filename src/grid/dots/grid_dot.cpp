/*
 * Turns labelled blobs into dots with a centre, a covariance and an area, and lifts the centres
 * out of dot lists and lattices. The spread is summed run by run about the centre that the blob
 * analysis reports, and the border test later reads the ellipse's extent from it.
 */
#include "grid/dots/grid_dot.h"

#include <algorithm>

namespace qvl::cal::grid {
namespace {

// Each pixel counts as a filled square, so that no spread is singular: a bar of length n has the variance
// n^2 / 12.
Spread SpreadAbout(Point2d centre, std::span<const blob::Run> runs, double area) {
  Spread sum;
  for (const blob::Run& run : runs) {
    const double length = run.length;
    // Pixel centres lie on whole numbers: a run of 3 from x = 4 has its middle at 5.
    const Point2d middle = Point2d{run.x + (length - 1) / 2, static_cast<double>(run.y)} - centre;
    sum.xx += length * (middle.x * middle.x + length * length / 12);
    // An upright bar has no covariance of its own, so only its offset counts.
    sum.xy += length * middle.x * middle.y;
    sum.yy += length * (middle.y * middle.y + 1.0 / 12);
  }
  return {sum.xx / area, sum.xy / area, sum.yy / area};
}

}  // namespace

bool GridDot::IsWholeIn(const core::ImageBufferInfo& image) const {
  const auto fits = [](double middle, double variance, int64_t size) {
    // Twice the deviation is the ellipse's half-width: a variance of 25 gives 10, so in a width of
    // 100 the centre must lie strictly between 10 and 89.
    return std::min(middle, static_cast<double>(size - 1) - middle) > 2 * std::sqrt(variance);
  };
  return fits(centre.x, spread.xx, image.width) && fits(centre.y, spread.yy, image.height);
}

std::vector<GridDot> DescribeDots(const BlobAnalysis& blobs) {
  const std::vector<double> labels = blobs.Values(blob::Feature::Label);
  const std::vector<double> areas = blobs.Values(blob::Feature::Area);
  const std::vector<Point2d> centres = blobs.Centres();
  std::vector<GridDot> dots;
  dots.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const auto label = static_cast<int64_t>(labels[i]);
    // Runs are looked up by label, the other values by position.
    dots.push_back({label, centres[i], SpreadAbout(centres[i], blobs.Runs(label), areas[i]), areas[i]});
  }
  return dots;
}

std::vector<Point2d> CentresOf(std::span<const GridDot> dots) {
  std::vector<Point2d> centres(dots.size());
  std::transform(dots.begin(), dots.end(), centres.begin(), [](const GridDot& dot) { return dot.centre; });
  return centres;
}

PointTable2D CentresOf(const DotLattice& lattice) {
  PointTable2D centres(lattice.Rows(), lattice.Columns());
  // Both tables have the same shape, so their elements correspond one to one.
  std::ranges::copy(CentresOf(lattice.Elements()), centres.Elements().begin());
  return centres;
}

}  // namespace qvl::cal::grid
