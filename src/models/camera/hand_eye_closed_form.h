#pragma once

// Where the robot stands, from how its tool and the camera on it moved between the records.
//
// A motion A of the tool, seen from the robot's base, is the motion B of the camera, seen from the grid:
// A X = X B, where X takes the grid's coordinates to the base's. X turns each axis of B into that of A, and
// its translation then follows from linear equations (Park and Martin).

#include <optional>
#include <span>

#include "api/context/point_record.h"
#include "numeric/pose.h"

namespace qvl::cal {

// The tool's pose in the robot's base.
RigidPose ToolInBase(const CoordinateSystemBlock& systems);

// Moves the base, and the tool with it.
void ApplyRobotBasePlacement(CoordinateSystemBlock& systems, const RigidPose& basePose);

// Returns the base's pose in the grid's coordinates, or nothing when the motions do not determine it: that
// takes turns about two different axes.
std::optional<RigidPose> SolveHandEyeClosedForm(std::span<const CalibrationPointRecord> records);

}  // namespace qvl::cal
