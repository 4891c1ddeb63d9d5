#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/point.h"
#include "platform/blob/qvlblob.h"

namespace qvl::cal {

class BlobBinding;

// A feature list and a result of the blob module, which must be bound. qvlblob.h gives the meaning of every
// operation; all of them see the included blobs only, in the order of their labels.
class BlobAnalysis {
 public:
  explicit BlobAnalysis(blob::Foreground foreground = blob::Foreground::NonZero);

  void SetForeground(blob::Foreground foreground);

  // Measures these features and no others. The blobs and their exclusions stay from the previous call unless
  // the image is another one or was written since, so ask for costly features after the cheap exclusions.
  void Calculate(const core::ImageBufferInfo& binary, std::initializer_list<blob::Feature> features = {},
                 const core::ImageBufferInfo* grey = nullptr);

  void Exclude(blob::Feature feature, blob::Condition condition, double first, double second = 0);
  void IncludeOnly(blob::Feature feature, blob::Condition condition, double first, double second = 0);

  int64_t Count() const;
  std::vector<double> Values(blob::Feature feature) const;
  std::vector<Point2d> Centres() const;

  double Value(int64_t label, blob::Feature feature) const;
  std::vector<Point2d> Outline(int64_t label) const;  // needs Feature::OutlineLength; whole numbers
  std::vector<blob::Run> Runs(int64_t label) const;

  void Fill(const core::ImageBufferInfo& image, int64_t value) const;
  void Draw(const core::ImageBufferInfo& image, blob::Foreground foreground, int64_t margin = 0) const;

 private:
  template <typename T>
  using Holder = std::unique_ptr<T, decltype(&QblobFree)>;

  const BlobBinding& module_;
  Holder<blob::Result> result_;
};

}  // namespace qvl::cal
