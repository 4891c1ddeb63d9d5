/*
 * Finds and measures blobs through the blob module's functions, with one result object that the
 * methods share. Calculate fills that result, Exclude and IncludeOnly narrow it, and the getters
 * and drawing methods then work on what remains. The getters size their arrays by first asking the
 * result for a count, so they must follow a Calculate that measured the feature they read.
 */
#include "foundation/bindings/blob_analysis.h"

#include "foundation/bindings/blob_binding.h"

namespace qvl::cal {
namespace {

// Takes its length from x, so y must hold at least as many values.
std::vector<Point2d> Zip(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<Point2d> points(x.size());
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = {x[i], y[i]};
  return points;
}

// Zero for a count that was not measured.
size_t ToCount(double value) { return value > 0 ? static_cast<size_t>(value) : 0; }

}  // namespace

// module_ is declared before result_ and so is initialised first, which lets result_ allocate
// through it and keep its QblobFree as the deleter.
BlobAnalysis::BlobAnalysis(blob::Foreground foreground)
    : module_(*EnsureBlobBinding()), result_(module_.QblobAllocResult(), module_.QblobFree) {
  SetForeground(foreground);
}

void BlobAnalysis::SetForeground(blob::Foreground foreground) {
  module_.QblobControlInt64(result_.get(), blob::Control::Foreground, static_cast<int64_t>(foreground));
}

void BlobAnalysis::Calculate(const core::ImageBufferInfo& binary,
                             std::initializer_list<blob::Feature> features,
                             const core::ImageBufferInfo* grey) {
  // A fresh list for each call is what limits the measurement to the features given; it is freed
  // on return, while the result lives on.
  const Holder<blob::FeatureList> list(module_.QblobAllocFeatureList(), module_.QblobFree);
  for (const blob::Feature feature : features)
    module_.QblobSelectFeature(list.get(), feature);
  module_.QblobCalculate(&binary, grey, list.get(), result_.get());
}

void BlobAnalysis::Exclude(blob::Feature feature, blob::Condition condition, double first, double second) {
  module_.QblobSelect(result_.get(), blob::Selection::Exclude, feature, condition, first, second);
}

void BlobAnalysis::IncludeOnly(blob::Feature feature, blob::Condition condition, double first,
                               double second) {
  module_.QblobSelect(result_.get(), blob::Selection::IncludeOnly, feature, condition, first, second);
}

int64_t BlobAnalysis::Count() const { return module_.QblobGetNumber(result_.get()); }

std::vector<double> BlobAnalysis::Values(blob::Feature feature) const {
  // Sized for the included blobs: with 5 found and 2 excluded, there is room for 3 values.
  std::vector<double> values(Count());
  module_.QblobGetResult(result_.get(), feature, values.data());
  return values;
}

std::vector<Point2d> BlobAnalysis::Centres() const {
  return Zip(Values(blob::Feature::CentreX), Values(blob::Feature::CentreY));
}

double BlobAnalysis::Value(int64_t label, blob::Feature feature) const {
  // Stays 0 if the module writes nothing, which ToCount then turns into an empty outline or run
  // list.
  double value = 0;
  module_.QblobGetResultSingle(result_.get(), label, feature, &value);
  return value;
}

std::vector<Point2d> BlobAnalysis::Outline(int64_t label) const {
  // The length arrives as a double: 12.0 gives two arrays of 12, one for x and one for y, which
  // Zip joins into 12 points.
  const size_t length = ToCount(Value(label, blob::Feature::OutlineLength));
  if (length == 0)
    return {};
  std::vector<double> x(length);
  std::vector<double> y(length);
  module_.QblobGetResultSingle(result_.get(), label, blob::Feature::OutlineX, x.data());
  module_.QblobGetResultSingle(result_.get(), label, blob::Feature::OutlineY, y.data());
  return Zip(x, y);
}

std::vector<blob::Run> BlobAnalysis::Runs(int64_t label) const {
  std::vector<blob::Run> runs(ToCount(Value(label, blob::Feature::RunCount)));
  module_.QblobGetRuns(result_.get(), label, runs.data());
  return runs;
}

void BlobAnalysis::Fill(const core::ImageBufferInfo& image, int64_t value) const {
  module_.QblobFill(result_.get(), &image, value);
}

void BlobAnalysis::Draw(const core::ImageBufferInfo& image, blob::Foreground foreground,
                        int64_t margin) const {
  module_.QblobDraw(result_.get(), &image, foreground, margin);
}

}  // namespace qvl::cal
