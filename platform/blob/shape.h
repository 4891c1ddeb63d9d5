// Measurements of one blob, from its runs in raster order.
//
// Outlines and hulls pass through the centres of the boundary pixels. The lengths here are those of the
// blob's true edge, which lies half a pixel further out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/blob/bit_plane.h"
#include "platform/blob/qvlblob.h"

namespace qvl::blob {

struct Pixel {
  int32_t x, y;

  friend bool operator==(const Pixel&, const Pixel&) = default;
};

struct Boundary {
  int64_t pixelCount = 0;
  double perimeter = 0;
};

struct Calipers {
  double minimumDiameter = 0;
  double maximumDiameter = 0;
  double maximumDiameterAngle = 0;
  double convexPerimeter = 0;
};

double CentreX(std::span<const Run> runs);
double CentreY(std::span<const Run> runs);
int32_t LeftmostColumn(std::span<const Run> runs);
int32_t RightmostColumn(std::span<const Run> runs);
double MeanGrey(std::span<const Run> runs, const core::ImageBufferInfo& grey);

// The outer boundary, clockwise on screen from the blob's first pixel. Where the blob is one pixel thick the
// walk passes twice.
std::vector<Pixel> TraceOutline(std::span<const Run> runs, const BitPlane& pixels);
Boundary MeasureBoundary(std::span<const Run> runs, const BitPlane& pixels);

// `hull` is working storage, to be reused from blob to blob.
Calipers MeasureCalipers(std::span<const Run> runs, std::vector<Pixel>& hull);

}  // namespace qvl::blob
