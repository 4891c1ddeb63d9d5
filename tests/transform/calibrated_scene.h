/*
 * Builds contexts calibrated on small synthetic scenes, and wraps the buffer and coordinate calls
 * for typed use. SceneFor picks a view that suits a mode, and Calibrated then feeds that mode its
 * points, either in one call or, for robotics, by accumulating views.
 */
#pragma once

#include <array>
#include <vector>

#include "models/calibration_test_support.h"
#include "models/robot_cell.h"
#include "support/api_test.h"

namespace qvl::test {

inline constexpr int64_t kAbsolute = Q_ABSOLUTE_COORDINATE_SYSTEM;
inline constexpr int64_t kRelative = Q_RELATIVE_COORDINATE_SYSTEM;
inline constexpr int64_t kCamera = Q_CAMERA_FRAME_SYSTEM;
inline constexpr int64_t kPixel = Q_PIXEL_COORDINATE_SYSTEM;

inline SceneSetup Small(SceneSetup setup) {
  setup.width = 160;
  setup.height = 128;
  setup.focal = 190;
  return setup;
}

// As much tilt and distortion as the mode can describe. A pixel is about 2.6 world units.
inline Scene SceneFor(int64_t mode) {
  const bool hasLens = mode != Q_UNIFORM_TRANSFORMATION && mode != Q_PLANAR_PERSPECTIVE;
  return Scene(Small({.distortion = hasLens ? 0.15 : 0,
                      .tiltDegrees = mode == Q_UNIFORM_TRANSFORMATION ? 0.0 : 25.0,
                      .rollDegrees = 12}));
}

// A lattice of pixels that reaches just beyond the image.
inline PointPairs CoveringPoints(const Scene& scene) {
  PointPairs pairs;
  // For a 160 by 128 image, x runs from -4 to 164 and y from -4 to 132: 22 by 18 pairs.
  for (double y = -4; y <= scene.height() + 4; y += 8) {
    for (double x = -4; x <= scene.width() + 4; x += 8) {
      const Vec2 world = scene.Unproject({x, y});
      pairs.Add({x, y}, {world.x, world.y, 0});
    }
  }
  return pairs;
}

inline SceneContext Calibrated(int64_t mode, const Scene& scene) {
  SceneContext context(mode, scene);
  if (mode == Q_3D_ROBOTICS) {
    RobotCell cell;
    // Each view keeps only its own worldToCamera; the rest comes from `scene`, whose pose the tool
    // takes once the accumulation is complete.
    for (Scene& view : cell.views)
      view = scene.SeenFrom(view.worldToCamera());
    cell.Accumulate(context);
    context.CompleteAccumulation();
    cell.MoveTool(context, scene);
  } else {
    context.Calibrate(mode == Q_LINEAR_INTERPOLATION ? CoveringPoints(scene) : scene.GridPoints());
  }
  // EXPECT_EQ records a failure but does not stop, so the context is returned even when it is not
  // calibrated.
  EXPECT_EQ(context.Status(), Q_STATUS_CALIBRATED);
  return context;
}

// It sees the horizon, at about a quarter of its height.
inline Scene HorizonScene() { return Scene(Small({.tiltDegrees = 80, .tiltAxisDegrees = 0})); }

template <typename Sample>
std::vector<Sample> SamplesOf(QVL_ID buffer) {
  // `Sample` must be as large as the buffer's element, since QbufRead is given no length.
  QbufShape shape;
  QbufDescribe(buffer, &shape);
  std::vector<Sample> samples(shape.width * shape.height * shape.bands);
  QbufRead(buffer, samples.data());
  return samples;
}

template <typename Sample>
OwnedId NewBuffer(int64_t kind, int64_t width, int64_t type, const std::vector<Sample>& samples) {
  // The height follows from the count: 12 samples at width 4 make 3 rows. The count must be a
  // multiple of `width`.
  OwnedId buffer(QbufCreate(kind, width, std::ssize(samples) / width, 1, type));
  QbufWrite(buffer, samples.data());
  return buffer;
}

inline bool HasCalibration(QVL_ID image) {
  return QcalInquire(image, Q_OWNING_CALIBRATION, nullptr) != Q_NULL;
}

// One point through QcalTransformCoordinate3dList. A pixel side has a Z only as a depth map.
inline Vec3 Convert3d(QVL_ID id, int64_t from, int64_t to, Vec3 point, int64_t mode = Q_DEFAULT) {
  // A side without Z passes null, and `result.z` then keeps its initial value.
  const auto hasZ = [&](int64_t system) { return system != kPixel || (mode & Q_DEPTH_MAP) != 0; };
  Vec3 result;
  QcalTransformCoordinate3dList(id, from, to, 1, &point.x, &point.y, hasZ(from) ? &point.z : nullptr,
                                &result.x, &result.y, hasZ(to) ? &result.z : nullptr, mode);
  return result;
}

}  // namespace qvl::test
