#pragma once

#include <vector>

#include "support/api_test.h"
#include "support/picture.h"
#include "support/scene_calibration.h"

namespace qvl::test {

using Marks = std::vector<Picture::Mark>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The centre of the pixel that a point lies in is no further from it than this.
constexpr double kSamePixel = 0.71;

inline Scene TiltedScene(double distortion = 0.25, double tiltDegrees = 35) {
  return Scene({.width = kWidth,
                .height = kHeight,
                .focal = 700,
                .distortion = distortion,
                .distance = 380,
                .tiltDegrees = tiltDegrees});
}

inline SceneContext Calibrated(int64_t mode, const Scene& scene) {
  SceneContext context(mode, scene);
  EXPECT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
  return context;
}

// A black image.
inline OwnedId Blank(QVL_ID calibration = Q_NULL) {
  OwnedId image = NewImage(kWidth, kHeight);
  QcalAssociate(calibration, image, Q_DEFAULT);
  return image;
}

inline OwnedId UniformImage(Vec2 offset, Vec2 pixelSize, double angle = 0) {
  OwnedId image = Blank();
  QcalUniform(image, offset.x, offset.y, pixelSize.x, pixelSize.y, angle, Q_DEFAULT);
  return image;
}

inline Picture Draw(QVL_ID source, QVL_ID image, int64_t operation, int64_t index = Q_DEFAULT,
                    QVL_ID graphics = Q_DEFAULT) {
  QcalDraw(graphics, source, image, operation, index, Q_DEFAULT);
  return Picture(image);
}

inline Picture::Mark MarkAt(Vec2 pixel) { return {pixel.x, pixel.y}; }

inline Picture::Mark PixelOf(QVL_ID calibration, Vec2 world) {
  Picture::Mark pixel{};
  QcalTransformCoordinate(calibration, Q_TO_PIXELS, world.x, world.y, &pixel.x, &pixel.y);
  return pixel;
}

// Points along a line, through a function from world points to marks.
template <class Project>
void AddLine(Marks& marks, Vec3 from, Vec3 to, int steps, Project project) {
  for (int step = 0; step <= steps; ++step) {
    const double t = static_cast<double>(step) / steps;
    marks.push_back(project(
        Vec3{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z)}));
  }
}

// Whether each expected point that is in view has a mark within `near`, and no mark is further than `far`
// from all of them.
inline testing::AssertionResult Shows(const Picture& picture, const Marks& expected, double near,
                                      double far) {
  int inView = 0;
  for (const auto& [x, y] : expected) {
    if (x < 0 || y < 0 || x > kWidth - 1 || y > kHeight - 1)
      continue;
    ++inView;
    if (picture.DistanceTo(x, y) > near)
      return testing::AssertionFailure() << "no mark at " << x << ", " << y;
  }
  if (inView == 0)
    return testing::AssertionFailure() << "nothing is expected in view";
  if (const double stray = picture.FurthestFrom(expected); stray > far)
    return testing::AssertionFailure() << "a mark lies " << stray << " pixels astray";
  return testing::AssertionSuccess();
}

}  // namespace qvl::test
