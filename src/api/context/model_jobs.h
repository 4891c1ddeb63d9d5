// The two kinds of work that a model is handed.
#pragma once

#include <cstdint>

#include "api/context/types.h"

namespace qvl::core {
struct ImageBufferInfo;
}

namespace qvl::cal {

class CCalibrationContext;
struct ImageCalibrationDescriptor;

// A list of 2D points to convert, each perhaps with an angle in degrees. Point i of an array is its element
// i * stride. A destination may be its source.
struct PointListJob {
  const ImageCalibrationDescriptor* descriptor = nullptr;
  Direction direction = Direction::PixelToWorld;
  bool rejectBehind = false;   // Q_REJECT_BEHIND
  bool rejectOutside = false;  // Q_REJECT_OUTSIDE
  int64_t count = 0;

  int64_t sourceStride = 1;
  int64_t sourceAngleStride = 1;
  int64_t destinationStride = 1;
  int64_t destinationAngleStride = 1;

  const double* sourceX = nullptr;
  const double* sourceY = nullptr;
  const double* sourceAngle = nullptr;
  double* destinationX = nullptr;  // null, with destinationY, to convert the angles only
  double* destinationY = nullptr;
  double* destinationAngle = nullptr;  // null to convert the points only

  // Where a model adds the points that it answers kUnconvertible only because what it computed for them was
  // not finite (finite_answers.h); its return counts them too. Null when nobody asks.
  int64_t* nonFiniteCount = nullptr;
};

// The two maps of an image correction. They have the destination's size, and for each of its pixels they
// receive the source position times 2^fractionalBits, truncated; where there is none, or it does not fit,
// both receive their type's largest value.
struct WarpMapJob {
  CCalibrationContext* context = nullptr;
  const core::ImageBufferInfo* mapX = nullptr;
  const core::ImageBufferInfo* mapY = nullptr;
  int64_t mapDepth = 32;  // the maps hold int32_t, or int16_t when this is 16
  int64_t sourceSizeX = 0;
  int64_t sourceSizeY = 0;
  int64_t destinationSizeX = 0;
  int64_t destinationSizeY = 0;
  int64_t fractionalBits = 0;
};

}  // namespace qvl::cal
