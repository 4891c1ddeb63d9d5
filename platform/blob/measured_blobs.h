#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/blob/blob_set.h"
#include "platform/blob/qvlblob.h"
#include "platform/blob/shape.h"

namespace qvl::blob {

// The blobs of one image that are still included, with what has been measured of them. An index counts the
// included blobs.
class MeasuredBlobs {
 public:
  MeasuredBlobs() = default;
  MeasuredBlobs(const core::ImageBufferInfo& binary, Foreground foreground);

  int64_t Count() const { return static_cast<int64_t>(included_.size()); }
  std::optional<int64_t> IndexOfLabel(int64_t label) const;
  std::span<const Run> Runs(int64_t index) const { return blobs_.Runs(included_[index]); }
  std::vector<Pixel> Outline(int64_t index) const { return TraceOutline(Runs(index), blobs_.Pixels()); }

  void Measure(Feature feature, const core::ImageBufferInfo* grey);

  // NaN when the feature has not been measured.
  double Value(int64_t index, Feature feature) const;

  void Select(Selection selection, Feature feature, Condition condition, double first, double second);

 private:
  void IncludeAll();
  void MeasureBoundaries();
  void MeasureHulls();
  double ShapeValue(int64_t index, Feature feature) const;

  BlobSet blobs_;
  std::vector<uint32_t> included_;  // ascending

  // Each is empty, or has one element per included blob.
  std::vector<Boundary> boundaries_;
  std::vector<Calipers> calipers_;
  std::vector<double> meanGreys_;
};

}  // namespace qvl::blob
