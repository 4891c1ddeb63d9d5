// The camera that the chessboard tests see their boards with.
#pragma once

#include "support/scene.h"

namespace qvl::test {

inline constexpr GridLayout kBoard = {.rows = 6, .columns = 8};

// Squares are about `side` pixels wide.
inline SceneSetup BoardCamera(double side = 28, double roll = 10, double tilt = 25) {
  return {.width = static_cast<int>(14 * side),
          .height = static_cast<int>(14 * side),
          .focal = 20 * side,
          .distortion = 0.15,
          .distance = 400,
          .tiltDegrees = tilt,
          .rollDegrees = roll,
          .grid = kBoard};
}

}  // namespace qvl::test
