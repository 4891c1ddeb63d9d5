// Contexts of every mode, and a way to tell whether two of them are the same to a user.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "models/robot_cell.h"
#include "support/api_test.h"
#include "support/file_contents.h"
#include "support/scene_calibration.h"

namespace qvl::test {

// Builds a calibrated context of a given mode, saves it to memory or a file and reads it back, and
// reduces what a context answers to a map of named numbers, so that two contexts can be compared
// by value. Observe fills the map and Agree compares two of them within a tolerance. Observe
// expects no error to be pending, so a test takes the errors of its own calls first.
inline constexpr int64_t kModes[] = {Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE,
                                     Q_PINHOLE_CAMERA, Q_3D_ROBOTICS};

inline Scene TiltedScene(double tiltDegrees = 30) {
  return Scene({.distortion = 0.1, .tiltDegrees = tiltDegrees, .grid = {4, 5, 50, 50}});
}

// Calibrated from noisy points, and with a relative origin and a tool that have moved since.
inline SceneContext Calibrated(int64_t mode) {
  SceneContext context(mode, TiltedScene());
  if (mode == Q_3D_ROBOTICS) {
    RobotCell().Accumulate(context, 0.1);
    context.CompleteAccumulation();
  } else {
    context.Calibrate(TiltedScene().GridPoints().WithNoise(0.1));
  }
  EXPECT_EQ(context.Status(), Q_STATUS_CALIBRATED);
  QcalRelativeOrigin(context, 12, -7, 0, 20, Q_DEFAULT);
  if (mode != Q_3D_ROBOTICS)
    QcalControlDouble(context, Q_TOOL_POSITION_X, 3);
  return context;
}

using Observations = std::map<std::string, double>;

inline Observations ObserveConversions(QVL_ID contextOrImage) {
  Observations seen;
  for (const Vec2 pixel : {Vec2{640, 512}, Vec2{10, 1000}, Vec2{900.5, 300.25}}) {
    const std::string name = "pixel " + std::to_string(pixel.x);
    // References into a std::map survive later insertions, so x and y stay good while the call
    // below adds two more entries.
    double& x = seen[name + " world x"];
    double& y = seen[name + " world y"];
    QcalTransformCoordinate(contextOrImage, Q_FROM_PIXELS, pixel.x, pixel.y, &x, &y);
    // One unit further along x, so the way back has to convert a new point, not just return the
    // pixel it began with.
    QcalTransformCoordinate(contextOrImage, Q_TO_PIXELS, x + 1, y, &seen[name + " x"], &seen[name + " y"]);
  }
  return seen;
}

// Every inquiry of one number that the context answers, and what it makes of some points.
inline Observations Observe(QVL_ID context) {
  EXPECT_TRUE(NoError());
  Observations seen =
      QcalInquire(context, Q_IS_CALIBRATED, nullptr) ? ObserveConversions(context) : Observations();
  // Both ends are included: {4, 4} is one inquiry and {103, 124} is 22.
  const std::pair<int64_t, int64_t> ranges[] = {
      {4, 4},       {16, 16},     {103, 124},   {127, 134},     {137, 200},    {205, 212},   {214, 214},
      {1009, 1009}, {1101, 1101}, {1372, 1372}, {1663, 1673},   {1851, 1851},  {2185, 2188}, {2389, 2389},
      {4096, 4097}, {5061, 5061}, {6001, 6001}, {32768, 32768}, {32776, 32776}};
  for (const auto& [first, last] : ranges) {
    for (int64_t type = first; type <= last; ++type) {
      // A type that the context refuses leaves no entry, so Agree also notices when one context
      // answers what the other does not.
      if (const double value = Inquire(context, type); TakeError().code == 0)
        seen["inquiry " + std::to_string(type)] = value;
    }
  }
  return seen;
}

inline testing::AssertionResult Agree(const Observations& actual, const Observations& expected) {
  for (const auto& [name, value] : expected) {
    // The tolerance is 1e-9 near zero and about 1e-6 for a value of 1000. Written as a negated <=,
    // the test also fails on NaN, which a plain > would let through.
    if (!actual.contains(name) || !(std::abs(actual.at(name) - value) <= 1e-9 * (1 + std::abs(value))))
      return testing::AssertionFailure()
             << name << " is " << (actual.contains(name) ? actual.at(name) : NAN) << ", not " << value;
  }
  return testing::AssertionResult(actual.size() == expected.size()) << "more is answered than was expected";
}

inline Bytes SaveToMemory(QVL_ID context, double version = Q_DEFAULT) {
  int64_t inquired = 0;
  int64_t written = 0;
  // The first call only asks for the size; the version must be the same in both, as the block is
  // allocated from this answer.
  QcalStreamA(nullptr, Q_DEFAULT, Q_INQUIRE_SIZE_BYTE, Q_MEMORY, version, Q_DEFAULT, &context, &inquired);
  Bytes block(inquired);
  QcalStreamA(block.data(), Q_DEFAULT, Q_STORE, Q_MEMORY, version, Q_DEFAULT, &context, &written);
  EXPECT_EQ(written, inquired);
  return block;
}

inline OwnedId RestoreFromMemory(Bytes block) {
  QVL_ID context = -1;
  QcalStreamA(block.data(), Q_DEFAULT, Q_RESTORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
  return OwnedId(context);
}

inline void LoadFromMemory(QVL_ID context, Bytes block) {
  QcalStreamA(block.data(), Q_DEFAULT, Q_LOAD, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
}

inline OwnedId RestoreFromFile(const std::filesystem::path& path, int64_t controlFlag = Q_DEFAULT) {
  return OwnedId(QcalRestoreA(path.c_str(), Q_DEFAULT, controlFlag, nullptr));
}

// Returns the size, or the mode.
inline int64_t StreamFile(const std::filesystem::path& path, int64_t operation, QVL_ID context = Q_NULL,
                          double version = Q_DEFAULT) {
  // Starts at -7, so that a call that writes no answer is not mistaken for the 0 that tests expect
  // of a load.
  int64_t size = -7;
  QcalStreamA(std::string(path).data(), Q_DEFAULT, operation, Q_FILE, version, Q_DEFAULT,
              context != Q_NULL ? &context : nullptr, &size);
  return size;
}

}  // namespace qvl::test
