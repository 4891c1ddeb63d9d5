// libqvledge.so: sub-pixel contours of a grey image, each with the ellipse that fits it.
//
// A contour follows the maxima of the smoothed image's gradient. Open ones are dropped, unless it is the
// image's border that cuts them, and so is one that lies inside another: a dot gives one contour, whatever is
// printed on it. Positions are pixels, x right and y down, with pixel centres at integers. Different objects
// may be used from different threads at once.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

#include "platform/blob/qvlblob.h"

namespace qvl::edge {

// What QedgeFree takes.
struct Object {
  virtual ~Object() = default;
};

// The controls and the mask.
struct Context : Object {};

// The contours of one image, strongest first: by the gradient summed along them.
struct Result : Object {};

enum class Control : int64_t {
  Smoothing = 106,       // the Gaussian's standard deviation in pixels, from 0.5 to 8; starts at 1
  MinimumContrast = 10,  // percent of the steepest gradient in the same region of the mask; starts at 20
};

enum class Feature : int64_t {
  Count = 0x769,  // a single value: the number of contours

  Length = 3072,

  // Of the ellipse. All four are 0 when none fits. Stretches that stray from it take no part in the fit.
  CentreX = 0x55,
  CentreY = 0x56,
  MajorAxis = 0x57,   // the full length
  FitQuality = 0x60,  // the share of the contour that lies on the ellipse, from 0 to 1
};

using Condition = blob::Condition;

}  // namespace qvl::edge

extern "C" {

QVL_API qvl::edge::Context* QedgeAlloc();
QVL_API qvl::edge::Result* QedgeAllocResult();
QVL_API void QedgeFree(qvl::edge::Object* object);

// A value outside the control's range becomes the nearest one inside.
QVL_API void QedgeControlInt64(qvl::edge::Context* context, qvl::edge::Control control, int64_t value);
QVL_API void QedgeControlDouble(qvl::edge::Context* context, qvl::edge::Control control, double value);

// Confines the contours to the zero pixels of a binary image, as it is now. Without a mask there are none.
QVL_API void QedgeMask(qvl::edge::Context* context, const qvl::core::ImageBufferInfo* mask);

// The image is 8-bit unsigned, with one band and the size of the mask.
QVL_API void QedgeCalculate(const qvl::edge::Context* context, const qvl::core::ImageBufferInfo* image,
                            qvl::edge::Result* result);

// Removes the contours that meet the condition.
QVL_API void QedgeSelect(qvl::edge::Result* result, qvl::edge::Feature feature,
                         qvl::edge::Condition condition, double first, double second);

// Writes one value per contour.
QVL_API void QedgeGetResult(const qvl::edge::Result* result, qvl::edge::Feature feature, double* values);

}  // extern "C"
