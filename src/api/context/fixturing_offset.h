#pragma once

#include <qvl/qvlcal.h>

#include <cstdint>

#include "numeric/pose.h"

namespace qvl::cal {

// Where a fixtured object lay when it was learned. Later moves of the relative system are corrected by it.
struct CFixturingOffset {
  double positionX = 0;
  double positionY = 0;
  double positionAngle = 0;  // degrees, counter-clockwise in the image
  double ownerSystem = 0;
  RigidPose pose;  // the inverse of PoseFromPositionAndAngle
};

// Null for anything but a live fixturing offset.
CFixturingOffset* GetFixturingOffsetById(QVL_ID id);

// A frame at (x, y, 0) whose x axis is turned counter-clockwise in the image, where y points down.
RigidPose PoseFromPositionAndAngle(double x, double y, double degrees);

void UpdateFixturingOffsetPose(CFixturingOffset& offset);

// The four values by their control types. Another type is ignored, and reads as 0.
bool IsFixturingOffsetParameter(int64_t type);
double GetFixturingOffsetParameter(const CFixturingOffset& offset, int64_t type);
void SetFixturingOffsetParameter(CFixturingOffset& offset, int64_t type, double value);

}  // namespace qvl::cal
