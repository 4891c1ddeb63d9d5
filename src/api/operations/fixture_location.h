// Where the object lies that a coordinate system is to be fixed to.
#pragma once

#include <qvl/qvlcal.h>

#include <array>
#include <cstdint>
#include <optional>

#include "foundation/point.h"
#include "numeric/pose.h"
#include "platform/core/errors.h"

namespace qvl::cal {

enum class LocationType : int64_t {
  ModelFinderOccurrence = Q_LOCATION_FINDER_OCCURRENCE,
  PatternOccurrence = Q_LOCATION_PATTERN_OCCURRENCE,
  ModelFinderModel = Q_LOCATION_FINDER_MODEL,
  PatternModel = Q_MODEL_PAT,
  PointAndAngle = Q_LOCATION_POINT_AND_ANGLE,
  TwoPoints = Q_LOCATION_TWO_POINTS,
  SameAsSource = Q_SAME_AS_SOURCE,
  MetrologyFrame = Q_LOCATION_METROLOGY_FRAME,
  Laser = Q_LASER_3DMAP,
  PointCloudContainer = Q_POINT_CLOUD_CONTAINER_3DMAP,
  Alignment = Q_RESULT_ALIGNMENT_3DMAP,
};

struct LocationRequest {
  LocationType type{};
  QVL_ID source = Q_NULL;
  std::array<double, 4> parameters{};  // those that the type does not use are Q_DEFAULT
  bool translationOnly = false;
};

// In the source's relative system.
struct FixtureLocation {
  Point2d position;
  double angle = 0;  // degrees, as for PoseFromPositionAndAngle
};

enum class LocationUse { Move, Learn };

// Both give nothing after a report, their own or a sibling module's. Only the second knows 3D alignments.
std::optional<FixtureLocation> ComputeFixtureLocation(core::Call* call, const LocationRequest& request,
                                                      LocationUse use);
std::optional<RigidPose> GetFixturePose(core::Call* call, const LocationRequest& request);

// The ID that the first parameter of a pattern model carries; one that names no object when it is none.
QVL_ID PatternModelImage(const LocationRequest& request);

// Whether that is Q_NULL or an object with a calibration; reports why not.
bool CheckPatternModelImage(core::Call* call, const LocationRequest& request);

}  // namespace qvl::cal
