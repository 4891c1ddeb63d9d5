// Whatever a user has done to a context, and whichever of it failed, a save must not lose any of it.
#include <functional>
#include <random>

#include "calibrated_contexts.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

// Puts contexts of each mode through random sequences of operations, some of them given unusable
// input, and checks after every operation that a context restored from a memory save answers as
// the live one does. Steps builds the table of named operations, the test draws from it, and
// ObserveKept and Agree compare the two contexts. Each step acts on what the earlier ones left, so
// a failure prints the whole history.
struct Step {
  const char* name;
  std::function<void(const SceneContext&)> take;
};

Step Setting(const char* name, int64_t type, double value) {
  return {name, [=](const SceneContext& context) { QcalControlDouble(context, type, value); }};
}

// Capturing by value copies the points into the step, so it may outlive the list it was made from.
Step Listing(const char* name, const PointPairs& pairs, int64_t operation) {
  return {name, [=](const SceneContext& context) { context.Calibrate(pairs, operation); }};
}

// Only the image's identifier is captured, so the image must live for as long as the step may be
// taken.
Step Finding(const char* name, QVL_ID image, int64_t operation, double height = 0) {
  return {name, [=](const SceneContext& context) {
            QcalGrid(context, image, 0, 0, height, 4, 5, 50, 50, operation, Q_DOT_GRID);
          }};
}

std::vector<Step> Steps(QVL_ID grid, QVL_ID blank) {
  const PointPairs view = TiltedScene(40).GridPoints().WithNoise(0.1);
  PointPairs mirrored = view;
  // Swapping the world axes reflects the grid: a point at (50, 100) moves to (100, 50) while its
  // pixel stays.
  std::swap(mirrored.worldX, mirrored.worldY);
  PointPairs collinear = view;
  // With y equal to x, all pixels lie on one diagonal line, which cannot determine a view of a
  // plane.
  collinear.pixelY = collinear.pixelX;
  return {
      Listing("list", view, Q_FULL_CALIBRATION),
      Listing("mirrored list", mirrored, Q_FULL_CALIBRATION),
      Listing("bad list", collinear, Q_FULL_CALIBRATION),
      Listing("camera displaced", view, Q_DISPLACE_CAMERA_COORD),
      Listing("points displaced", view, Q_DISPLACE_RELATIVE_COORD),
      Listing("bad displacement", collinear, Q_DISPLACE_CAMERA_COORD),
      Listing("list accumulated", view, Q_ACCUMULATE),
      Listing("bad list accumulated", collinear, Q_ACCUMULATE),
      Finding("grid", grid, Q_FULL_CALIBRATION),
      Finding("raised grid", grid, Q_FULL_CALIBRATION, 5),
      Finding("no grid", blank, Q_FULL_CALIBRATION),
      Finding("grid displaced", grid, Q_DISPLACE_RELATIVE_COORD),
      Finding("no grid displaced", blank, Q_DISPLACE_CAMERA_COORD),
      Finding("grid accumulated", grid, Q_ACCUMULATE),
      Finding("no grid accumulated", blank, Q_ACCUMULATE),
      Setting("principal point given", Q_CAMERA_PRINCIPAL_X, 170),
      Setting("principal point taken back", Q_CAMERA_PRINCIPAL_X, Q_DEFAULT),
      Setting("focal scale", Q_CAMERA_FOCAL_SCALE, 900),
      Setting("tool moved", Q_TOOL_POSITION_Y, 15),
      Setting("tool unlinked", Q_TOOL_LINK, Q_DISABLE),
      Setting("origin turned", Q_RELATIVE_ANGLE, 70),
      Setting("angles in the image", Q_RELATIVE_ANGLE_CCW, Q_ENABLE),
      Setting("hint", Q_GRID_HINT_ANGLE_X, 10),
      Setting("relative points", Q_WORLD_POINT_SYSTEM, Q_RELATIVE_COORDINATE_SYSTEM),
      {"completed", [](const SceneContext& context) { context.CompleteAccumulation(); }},
      {"uniform", [](const SceneContext& context) { QcalUniform(context, 1, 2, 0.5, 0.25, 30, Q_DEFAULT); }},
  };
}

// After a failed run, the geometry that a context still tells is left over from before, and means nothing.
Observations ObserveKept(QVL_ID context) {
  Observations seen = Observe(context);
  if (!QcalInquire(context, Q_IS_CALIBRATED, nullptr)) {
    // The names must be spelled as Observe spells them; erasing one that was never answered does
    // nothing.
    for (const int64_t type : {Q_AXES_FLIPPED, Q_HAS_UPRIGHT_SQUARE_PIXELS, Q_AXES_NOT_PERPENDICULAR,
                               Q_AXES_ALIGNED, Q_AXES_ALIGNED_UNMIRRORED, Q_UNITS_PER_PIXEL_X,
                               Q_UNITS_PER_PIXEL_Y, Q_PIXEL_ASPECT, Q_Y_AXIS_SENSE, Q_RELATIVE_ANGLE})
      seen.erase("inquiry " + std::to_string(type));
  }
  return seen;
}

using ContextHistories = ApiTest;

TEST_F(ContextHistories, AllSurviveASave) {
  const Scene scene({.width = 320, .height = 256, .focal = 400, .tiltDegrees = 30, .grid = {4, 5, 50, 50}});
  const OwnedId grid(Render(scene, DotGrid(scene.grid(), 10)).ToBuffer());
  const OwnedId blank = NewImage();
  const std::vector<Step> steps = Steps(grid, blank);
  // A default-constructed engine has a fixed seed, so every run draws the same histories and a
  // failure can be repeated.
  std::mt19937 random;
  for (int round = 0; round < 15; ++round) {
    for (const int64_t mode : kModes) {
      const SceneContext context = Calibrated(mode);
      std::string history = "mode " + std::to_string(mode);
      for (int length = 0; length < 5; ++length) {
        // The draw depends on the size of the table, so adding a step changes the histories that
        // are tested.
        const Step& step = steps[random() % steps.size()];
        step.take(context);
        // A step may fail, and its error must be taken here, or Observe would report it as
        // pending.
        TakeError();
        history += std::string(", ") + step.name;
        // The live context is kept and goes on to the next step, so one history checks five saves,
        // not just the last.
        const OwnedId restored = RestoreFromMemory(SaveToMemory(context));
        // Stops before a null context is observed, which would hide the failed restore behind a
        // list of missing answers.
        ASSERT_NE(restored, Q_NULL) << history;
        ASSERT_TRUE(Agree(ObserveKept(restored), ObserveKept(context))) << history;
      }
    }
  }
}

}  // namespace
}  // namespace qvl::test
