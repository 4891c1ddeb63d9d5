// What an application does all day, at a size that a test can repeat many times.
#pragma once

#include <vector>

#include "models/robot_cell.h"
#include "support/api_test.h"
#include "support/scene_calibration.h"

namespace qvl::test {

// The order matters to callers that index this array: the lifetime test draws its frequent modes
// from the first three entries, and the thread test picks by station number.
inline constexpr int64_t kAllModes[] = {Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION,
                                        Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA, Q_3D_ROBOTICS};

// Enlarging the picture keeps the view.
inline Scene SmallScene(double tilt = 25, double tiltAxis = 25, double roll = 0, double distortion = 0.1,
                        int enlargement = 1) {
  // Size and focal length grow by the same factor, so an enlargement of 2 gives 320 by 240 pixels
  // with a focal length of 340.
  return Scene({.width = 160 * enlargement,
                .height = 120 * enlargement,
                .focal = 170.0 * enlargement,
                .distortion = distortion,
                .tiltDegrees = tilt,
                .tiltAxisDegrees = tiltAxis,
                .rollDegrees = roll,
                .grid = {4, 5, 50, 50}});
}

// The cell, views and points are built on the first call, which the language makes safe among
// threads, and are constant afterwards. Each call returns a new context.
inline SceneContext CalibratedFromPoints(int64_t mode) {
  static const RobotCell kCell;
  static const std::vector<Scene> kViews = {SmallScene(), SmallScene(35, 100, 40), SmallScene(30, 200, -35)};
  static const std::vector<PointPairs> kPoints = {kViews[0].GridPoints(), kViews[1].GridPoints(),
                                                  kViews[2].GridPoints()};
  SceneContext context(mode, kViews[0]);
  if (mode != Q_3D_ROBOTICS) {
    context.Calibrate(kPoints[0]);
    return context;
  }
  // The robot mode accumulates three views of different tilt. The tool must be moved to a view's
  // pose before that view's points are added, and the fit waits for CompleteAccumulation.
  for (size_t view = 0; view < kViews.size(); ++view) {
    kCell.MoveTool(context, kViews[view]);
    context.Calibrate(kPoints[view], Q_ACCUMULATE);
  }
  context.CompleteAccumulation();
  return context;
}

inline void Correct(QVL_ID source, QVL_ID destination) {
  QcalTransformImage(source, destination, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
}

inline Vec2 ToWorld(QVL_ID contextOrImage, Vec2 pixel) {
  Vec2 world;
  QcalTransformCoordinate(contextOrImage, Q_FROM_PIXELS, pixel.x, pixel.y, &world.x, &world.y);
  return world;
}

}  // namespace qvl::test
