// The module's enumerations. Each is valued like its public constant, so that it converts by a cast.
#pragma once

#include <qvl/qvlcal.h>

#include <cstdint>
#include <limits>

namespace qvl::cal {

inline constexpr double kDefaultValue = Q_DEFAULT;
inline constexpr double kNoHint = Q_NONE;     // a grid hint that was not given
inline constexpr double kNotSet = Q_NOT_SET;  // a pixel size or a Z reference that is not known

// What a point that cannot be converted receives in every output.
inline constexpr double kUnconvertible = std::numeric_limits<double>::max();

// Integer parameters cross the interface as doubles, which hold no larger ones exactly.
inline constexpr int64_t kLargestExactInteger = int64_t{1} << 53;

enum class Switch : int64_t { Enabled = Q_ENABLE, Disabled = Q_DISABLE };

enum class CalibrationMode : int64_t {
  LinearInterpolation = Q_LINEAR_INTERPOLATION,
  Perspective = Q_PLANAR_PERSPECTIVE,
  Camera = Q_PINHOLE_CAMERA,
  Robotics = Q_3D_ROBOTICS,
  Uniform = Q_UNIFORM_TRANSFORMATION,
};

constexpr bool IsCalibrationMode(int64_t value) {
  return value == Q_LINEAR_INTERPOLATION || value == Q_PLANAR_PERSPECTIVE || value == Q_PINHOLE_CAMERA ||
         value == Q_3D_ROBOTICS || value == Q_UNIFORM_TRANSFORMATION;
}

enum class CalibrationStatus : int64_t {
  NotCalibrated = Q_STATUS_NOT_CALIBRATED,
  GridNotFound = Q_STATUS_GRID_NOT_FOUND,
  TooLittleTilt = Q_STATUS_TOO_LITTLE_TILT,
  InProgress = Q_STATUS_IN_PROGRESS,
  DegeneratePoints = Q_STATUS_DEGENERATE_POINTS,
  NumericalFailure = Q_STATUS_NUMERICAL_FAILURE,
  InvalidThreshold = Q_STATUS_INVALID_THRESHOLD,
  TooFewInliers = Q_STATUS_TOO_FEW_INLIERS,
  Calibrated = Q_STATUS_CALIBRATED,
};

constexpr bool IsCalibrationStatus(int64_t value) {
  switch (static_cast<CalibrationStatus>(value)) {
    case CalibrationStatus::NotCalibrated:
    case CalibrationStatus::GridNotFound:
    case CalibrationStatus::TooLittleTilt:
    case CalibrationStatus::InProgress:
    case CalibrationStatus::DegeneratePoints:
    case CalibrationStatus::NumericalFailure:
    case CalibrationStatus::InvalidThreshold:
    case CalibrationStatus::TooFewInliers:
    case CalibrationStatus::Calibrated: return true;
  }
  return false;
}

// A model only ever sees the effective operations: FullCalibration and the two displacements.
enum class RunOperation : int64_t {
  SwitchToLinearInterpolation = Q_LINEAR_INTERPOLATION,
  SwitchToPerspective = Q_PLANAR_PERSPECTIVE,
  DisplaceCamera = Q_DISPLACE_CAMERA_COORD,
  FullCalibration = Q_FULL_CALIBRATION,
  DisplaceRelative = Q_DISPLACE_RELATIVE_COORD,
  Accumulate = Q_ACCUMULATE,
  Default = Q_DEFAULT,
};

constexpr bool IsDisplacement(RunOperation operation) {
  return operation == RunOperation::DisplaceCamera || operation == RunOperation::DisplaceRelative;
}

enum class AccumulateState { None, Accumulating, Completed };

enum class CoordinateSystemValue : int64_t {
  Relative = Q_RELATIVE_COORDINATE_SYSTEM,
  Tool = Q_TOOL_COORDINATE_SYSTEM,
  Camera = Q_CAMERA_FRAME_SYSTEM,
  RobotBase = Q_ROBOT_BASE_COORDINATE_SYSTEM,
  Absolute = Q_ABSOLUTE_COORDINATE_SYSTEM,
  Pixel = Q_PIXEL_COORDINATE_SYSTEM,
  DepthMap = Q_PIXEL_COORDINATE_SYSTEM + Q_DEPTH_MAP,
  LaserLine = Q_LASER_LINE_COORDINATE_SYSTEM,
};

// Whose coordinate systems QcalSetCoordinateSystem and QcalGetCoordinateSystem reach through a context.
enum class CoordinateSystemTargetSetting : int64_t {
  Context = Q_TARGET_CONTEXT,
  LastRecord = Q_TARGET_LAST_RECORD,
  LastCalibrationRecord = Q_TARGET_LAST_CALIBRATION_RECORD,
  LastDisplacementRecord = Q_TARGET_LAST_DISPLACEMENT_RECORD,
};

enum class GridKind : int64_t { Dots = Q_DOT_GRID, Chessboard = Q_CHESSBOARD_GRID };
enum class FiducialType : int64_t { None = Q_NONE, Code = Q_CODE_FIDUCIAL };

enum class Direction : int64_t { PixelToWorld = Q_FROM_PIXELS, WorldToPixel = Q_TO_PIXELS };

// How an image correction chooses the part of the world that the destination shows.
enum class CorrectionMode : int64_t {
  FitInside = Q_FIT_INSIDE,
  UserDefined = Q_USER_DEFINED,
  FitWhole = Q_FIT_WHOLE,
  UseDestination = Q_USE_DESTINATION_CALIBRATION,
};

enum class WarpMapFormat : int64_t { Bits16 = Q_MAPS_16_BIT, Bits32 = Q_MAPS_32_BIT };

}  // namespace qvl::cal
