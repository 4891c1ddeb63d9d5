#pragma once

#include <cstdint>

#include "foundation/point.h"
#include "models/camera/projection.h"

namespace qvl::cal {

// One row of a corrected image, as the camera sees it: column x shows the point start + x step, in camera
// coordinates.
struct CameraMapRow {
  Point3d start;
  Point3d step;
  int64_t width = 0;
  CameraIntrinsics intrinsics;  // in map units: pixels times 2^fractionalBits
  double grazingSineSquared = kGrazingSineSquared;
};

// Writes the row's source positions, or the no-source marker.
void FillCameraMapRow(const CameraMapRow& row, int32_t* mapX, int32_t* mapY);
void FillCameraMapRow(const CameraMapRow& row, int16_t* mapX, int16_t* mapY);

}  // namespace qvl::cal
