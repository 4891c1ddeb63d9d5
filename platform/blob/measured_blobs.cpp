/*
 * Keeps the numbers of the included blobs beside columns of measurements, where position i stands
 * for the same blob throughout. Measure fills the columns, Value reads them or works straight from
 * the runs, and Select removes the same positions from the list and the columns. An empty column
 * means not measured and reads as NaN, so features kept in columns have to be measured before they
 * are read or tested.
 */
#include "platform/blob/measured_blobs.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <numeric>

namespace qvl::blob {
namespace {

constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

// Compacts in place. The indices must ascend, so that indices[i] >= i and no element is
// overwritten before it is read: {0, 2, 3} turns a, b, c, d into a, c, d.
template <typename T>
void KeepOnly(std::span<const uint32_t> indices, std::vector<T>& column) {
  if (column.empty())
    return;
  for (size_t i = 0; i < indices.size(); ++i)
    column[i] = column[indices[i]];
  column.resize(indices.size());
}

}  // namespace

MeasuredBlobs::MeasuredBlobs(const core::ImageBufferInfo& binary, Foreground foreground)
    : blobs_(binary, foreground) {
  IncludeAll();
}

// The columns are emptied too, because their elements match the old positions and not the refilled
// list.
void MeasuredBlobs::IncludeAll() {
  included_.resize(blobs_.Count());
  std::iota(included_.begin(), included_.end(), 0);
  boundaries_.clear();
  calipers_.clear();
  meanGreys_.clear();
}

// Relies on the ascending order. With blobs 0, 2 and 3 included, label 3 searches for 2 and gives
// index 1, while label 2 searches for 1, lands on 2 and gives nothing.
std::optional<int64_t> MeasuredBlobs::IndexOfLabel(int64_t label) const {
  const auto found = std::lower_bound(included_.begin(), included_.end(), label - 1);
  if (found == included_.end() || *found != label - 1)
    return std::nullopt;
  return found - included_.begin();
}

void MeasuredBlobs::Measure(Feature feature, const core::ImageBufferInfo* grey) {
  switch (feature) {
    case Feature::Perimeter:
    case Feature::Compactness:
    case Feature::OutlineLength:
    case Feature::OutlineX:
    case Feature::OutlineY: MeasureBoundaries(); break;
    case Feature::MinimumDiameter:
    case Feature::MaximumDiameter:
    case Feature::MaximumDiameterAngle:
    case Feature::Elongation: MeasureHulls(); break;
    case Feature::Roughness:
      MeasureBoundaries();
      MeasureHulls();
      break;
    case Feature::MeanGrey:
      // Measured anew on each call, since the grey image may be another one; without one the
      // column stays empty.
      meanGreys_.clear();
      for (int64_t i = 0; grey && i < Count(); ++i)
        meanGreys_.push_back(MeanGrey(Runs(i), *grey));
      break;
    default: break;  // read straight from the runs
  }
}

void MeasuredBlobs::MeasureBoundaries() {
  // Starts where the column ends, so a full column costs nothing.
  for (auto i = static_cast<int64_t>(boundaries_.size()); i < Count(); ++i)
    boundaries_.push_back(MeasureBoundary(Runs(i), blobs_.Pixels()));
}

void MeasuredBlobs::MeasureHulls() {
  std::vector<Pixel> hull;
  for (auto i = static_cast<int64_t>(calipers_.size()); i < Count(); ++i)
    calipers_.push_back(MeasureCalipers(Runs(i), hull));
}

double MeasuredBlobs::Value(int64_t index, Feature feature) const {
  const std::span<const Run> runs = Runs(index);
  switch (feature) {
    case Feature::Label: return included_[index] + 1.0;
    case Feature::Area: return static_cast<double>(blobs_.Area(included_[index]));
    case Feature::CentreX: return CentreX(runs);
    case Feature::CentreY: return CentreY(runs);
    case Feature::RunCount: return static_cast<double>(runs.size());
    case Feature::BoxLeft: return LeftmostColumn(runs);
    case Feature::BoxTop: return runs.front().y;
    case Feature::BoxRight: return RightmostColumn(runs);
    case Feature::BoxBottom: return runs.back().y;
    case Feature::MeanGrey: return meanGreys_.empty() ? kNotMeasured : meanGreys_[index];
    default: return ShapeValue(index, feature);
  }
}

double MeasuredBlobs::ShapeValue(int64_t index, Feature feature) const {
  // NaN passes through the arithmetic below, so a ratio with an unmeasured part is NaN as well.
  const double perimeter = boundaries_.empty() ? kNotMeasured : boundaries_[index].perimeter;
  const Calipers calipers =
      calipers_.empty() ? Calipers{kNotMeasured, kNotMeasured, kNotMeasured, kNotMeasured} : calipers_[index];
  switch (feature) {
    case Feature::Perimeter: return perimeter;
    case Feature::Compactness:
      return perimeter * perimeter / (4 * std::numbers::pi * Value(index, Feature::Area));
    case Feature::Roughness: return perimeter / calipers.convexPerimeter;
    case Feature::MinimumDiameter: return calipers.minimumDiameter;
    case Feature::MaximumDiameter: return calipers.maximumDiameter;
    case Feature::MaximumDiameterAngle: return calipers.maximumDiameterAngle;
    // The divisor is at least 1, as MeasureCalipers adds one pixel to both diameters: a row of
    // five pixels gives 5 / 1.
    case Feature::Elongation: return calipers.maximumDiameter / calipers.minimumDiameter;
    case Feature::OutlineLength:
      return boundaries_.empty() ? kNotMeasured : static_cast<double>(boundaries_[index].pixelCount);
    default: return kNotMeasured;
  }
}

void MeasuredBlobs::Select(Selection selection, Feature feature, Condition condition, double first,
                           double second) {
  const bool keepsMatches = selection == Selection::IncludeOnly;
  if (keepsMatches)
    IncludeAll();
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < included_.size(); ++i) {
    // NaN meets no condition, so Exclude keeps an unmeasured blob and IncludeOnly drops it.
    if (Meets(Value(i, feature), condition, first, second) == keepsMatches)
      kept.push_back(i);
  }
  KeepOnly(kept, included_);
  KeepOnly(kept, boundaries_);
  KeepOnly(kept, calipers_);
  KeepOnly(kept, meanGreys_);
}

}  // namespace qvl::blob
