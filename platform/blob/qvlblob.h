// libqvlblob.so: connected components of a binary image, and their measurements.
//
// A blob is a set of 8-connected foreground pixels; one that touches the image border is a blob like any
// other. Blobs are labelled from 1 in the order in which a raster scan meets them. A result owns its blobs as
// runs, so it stays valid when the image is overwritten or freed.
//
// Every image has one band of one byte per sample (1 or 8 bits). Positions are pixels of that image, x right
// and y down, with pixel centres at integers. Different objects may be used from different threads at once.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

namespace qvl::core {
struct ImageBufferInfo;
}

namespace qvl::blob {

// What QblobFree takes.
struct Object {
  virtual ~Object() = default;
};

// The features to measure.
struct FeatureList : Object {};

// The blobs of one image, their features, and which of them are still included.
struct Result : Object {};

enum class Feature : int64_t {
  // These are known for every blob without being selected.
  Label = 1,
  Area = 2,      // pixels
  CentreX = 34,  // the mean position of the pixels
  CentreY = 35,
  RunCount = 55,
  BoxLeft = 6,  // the first and last columns and rows that hold a pixel
  BoxTop = 7,
  BoxRight = 8,
  BoxBottom = 9,

  // These describe the outer boundary: holes do not count.
  Perimeter = 5,
  Compactness = 0x19,           // perimeter^2 / (4 pi area): 1 for a disc, about 1.27 for a square
  Roughness = 0x1B,             // perimeter over the perimeter of the convex hull
  MinimumDiameter = 0xE,        // the narrowest gap of a caliper that holds the blob
  MaximumDiameter = 0x10,       // the widest
  MaximumDiameterAngle = 0x11,  // its direction in degrees, counter-clockwise on screen, in [0, 180)
  Elongation = 0x48,            // maximum over minimum diameter

  MeanGrey = 0x20,  // needs a grey image

  // The boundary pixels in walking order, clockwise on screen. Only QblobGetResultSingle reads the last two,
  // which have OutlineLength values each.
  OutlineLength = 0x38,
  OutlineX = 0x41,
  OutlineY = 0x90,
};

enum class Control : int64_t {
  Foreground = 4,
};

enum class Foreground : int64_t {
  NonZero = 128,  // the start value
  Zero = 256,
};

// What becomes of the blobs that meet a condition.
enum class Selection : int64_t {
  Exclude = 2,
  IncludeOnly =
      3,  // also those excluded before. It forgets what was measured, and tests what is always known.
};

// A test of a feature's value against the limits `first` and, for the two ranges, `second`.
enum class Condition : int64_t {
  Inside = 1,  // first <= value <= second
  Outside = 2,
  Greater = 5,
  Less = 6,
};

constexpr bool Meets(double value, Condition condition, double first, double second) {
  switch (condition) {
    case Condition::Inside: return value >= first && value <= second;
    case Condition::Outside: return value < first || value > second;
    case Condition::Greater: return value > first;
    case Condition::Less: return value < first;
  }
  return false;
}

// The pixels x .. x + length - 1 of row y.
struct Run {
  int32_t x, y, length;
};

}  // namespace qvl::blob

extern "C" {

QVL_API qvl::blob::FeatureList* QblobAllocFeatureList();
QVL_API qvl::blob::Result* QblobAllocResult();
QVL_API void QblobFree(qvl::blob::Object* object);

// Makes the next QblobCalculate start afresh.
QVL_API void QblobControlInt64(qvl::blob::Result* result, qvl::blob::Control control, int64_t value);
QVL_API void QblobControlDouble(qvl::blob::Result* result, qvl::blob::Control control, double value);

QVL_API void QblobSelectFeature(qvl::blob::FeatureList* list, qvl::blob::Feature feature);

// Finds the blobs of `binary` and measures the listed features. `grey` has the same size, or is null.
//
// When the result already holds the blobs of this very image, unwritten since, and no control was set, then
// they stay as they are, exclusions included, and only the features that they lack are added.
QVL_API void QblobCalculate(const qvl::core::ImageBufferInfo* binary, const qvl::core::ImageBufferInfo* grey,
                            const qvl::blob::FeatureList* list, qvl::blob::Result* result);

// All functions below see the included blobs only.
QVL_API void QblobSelect(qvl::blob::Result* result, qvl::blob::Selection selection,
                         qvl::blob::Feature feature, qvl::blob::Condition condition, double first,
                         double second);

QVL_API int64_t QblobGetNumber(const qvl::blob::Result* result);

// Writes one value per blob, in the order of their labels. A feature that was not measured is NaN.
QVL_API void QblobGetResult(const qvl::blob::Result* result, qvl::blob::Feature feature, double* values);

// Writes the value, or the values, of one blob.
QVL_API void QblobGetResultSingle(const qvl::blob::Result* result, int64_t label, qvl::blob::Feature feature,
                                  double* values);

// Writes the RunCount runs of one blob, in raster order.
QVL_API void QblobGetRuns(const qvl::blob::Result* result, int64_t label, qvl::blob::Run* runs);

// Sets the blobs' pixels to the value, saturated to the image's depth, and leaves all others.
QVL_API void QblobFill(const qvl::blob::Result* result, const qvl::core::ImageBufferInfo* image,
                       int64_t value);

// Redraws the whole image: the blobs, grown on every side by `margin` pixels, become its foreground, and
// everything else its background.
QVL_API void QblobDraw(const qvl::blob::Result* result, const qvl::core::ImageBufferInfo* image,
                       qvl::blob::Foreground foreground, int64_t margin);

// Gives the destination those blobs of the mask that hold a foreground pixel of the seed. The three images
// have one size and one foreground.
QVL_API void QblobReconstruct(const qvl::core::ImageBufferInfo* mask, const qvl::core::ImageBufferInfo* seed,
                              const qvl::core::ImageBufferInfo* destination,
                              qvl::blob::Foreground foreground);

}  // extern "C"
