#pragma once

#include "api/context/types.h"

namespace qvl::cal {

enum class DotPolarity : int64_t { Automatic = Q_DEFAULT, Bright = Q_BRIGHT_DOTS, Dark = Q_DARK_DOTS };
enum class GridShape : int64_t { Rectangle = Q_RECTANGLE, Free = Q_FREE_SHAPE };

// The controls of a context that grid detection reads.
struct GridDetectionSettings {
  DotPolarity polarity = DotPolarity::Automatic;
  double hintPixelX = kNoHint;
  double hintPixelY = kNoHint;
  Switch partial = Switch::Disabled;
  FiducialType fiducial = FiducialType::None;
  double hintAngle = kNoHint;  // the user's angle negated, in radians
  GridShape shape = GridShape::Rectangle;
};

}  // namespace qvl::cal
