// Conversion of point lists between pixels, depth maps, 3D world systems and the directions of camera rays.
#pragma once

#include <cstdint>

#include "api/context/types.h"
#include "numeric/pose.h"

namespace qvl::core {
struct ImageBufferInfo;
}

namespace qvl::cal {

class CCalibrationContext;
struct ImageCalibrationDescriptor;

struct TransformSide {
  const CCalibrationContext* context = nullptr;
  const ImageCalibrationDescriptor* descriptor = nullptr;  // never null in a job
  CoordinateSystemValue system = CoordinateSystemValue::Relative;
  bool directions = false;                            // vectors expressed in a world system, not points
  const core::ImageBufferInfo* depthImage = nullptr;  // of a depth-map source without a Z array
};

struct TransformJob {
  TransformSide source;
  TransformSide destination;
  bool rejectBehind = false;
  bool rejectOutside = false;
  bool skipNormalization = false;  // directions are made with any length, and taken to have length 1
  bool parameterChecking = false;
  int64_t failedCount = 0;  // grows by the number of points that get kUnconvertible
};

// Converts `count` points, also in place. A null Z array reads as zeros or is not written; a pixel side has
// none. Returns false after reporting an error.
bool TransformPointsDispatch(TransformJob& job, int64_t count, const double* sourceX, const double* sourceY,
                             const double* sourceZ, double* destinationX, double* destinationY,
                             double* destinationZ);

// The pose that takes coordinates in one world system to those in another, by way of the absolute system.
RigidPose GetSystemToSystemPose(const ImageCalibrationDescriptor& fromDescriptor, CoordinateSystemValue from,
                                const ImageCalibrationDescriptor& toDescriptor, CoordinateSystemValue to);

inline bool PoseLeavesPlane(const RigidPose& pose) { return !TestPoseKeepsPlane(pose); }

}  // namespace qvl::cal
