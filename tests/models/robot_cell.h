/*
 * Simulates a robot with known poses, so a calibration can be compared with the truth. The
 * constructor builds six views of one grid, and Accumulate sets the matching tool pose before it
 * adds each view's points.
 */
#pragma once

#include <vector>

#include "support/scene_calibration.h"

namespace qvl::test {

// A robot that carries a camera over a grid. Lengths are millimetres times `unit`.
struct RobotCell {
  explicit RobotCell(double unit = 1)
      : baseToGrid(Motion::Shift({-350 * unit, 420 * unit, 60 * unit}) * Motion::Turn({1, 0.2, -0.1}, 170)),
        cameraOnTool(Motion::Shift({35 * unit, -20 * unit, 80 * unit}) * Motion::Turn({0.3, -1, 2}, 25)) {
    const double angles[][3] = {{25, 0, 0},    {35, 70, 40},   {30, 150, -35},
                                {40, 220, 80}, {20, 290, -70}, {45, 110, 10}};
    // The distance changes with the roll, from 465 at -70 to 540 at 80, so the views differ in
    // depth too.
    for (const auto& [tilt, axis, roll] : angles)
      views.emplace_back(SceneSetup{.distortion = 0.15,
                                    .distance = (500 + roll / 2) * unit,
                                    .tiltDegrees = tilt,
                                    .tiltAxisDegrees = axis,
                                    .rollDegrees = roll,
                                    .grid = {.rowSpacing = 20 * unit, .columnSpacing = 20 * unit}});
  }

  Motion ToolInBase(const Scene& view) const {
    // The camera's pose on the grid is baseToGrid * tool * cameraOnTool; solving that for the tool
    // gives this product.
    return baseToGrid.Inverse() * view.cameraToWorld() * cameraOnTool.Inverse();
  }

  void MoveTool(const SceneContext& context, const Scene& view) const {
    context.SetPose(Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM, ToolInBase(view));
  }

  void Accumulate(const SceneContext& context, double noise = 0) const {
    uint64_t seed = 0;
    for (const Scene& view : views) {
      // The tool pose has to be in place before the points, as the record is taken with it.
      MoveTool(context, view);
      context.Calibrate(view.GridPoints().WithNoise(noise, ++seed), Q_ACCUMULATE);
    }
  }

  Motion baseToGrid;
  Motion cameraOnTool;
  std::vector<Scene> views;
};

}  // namespace qvl::test
