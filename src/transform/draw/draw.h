#pragma once

#include <qvl/qvlcal.h>

#include <cstdint>

namespace qvl::cal {

enum class DrawOperation : int64_t {
  MeasuredPoints = Q_DRAW_MEASURED_POINTS,
  ConvertedPoints = Q_DRAW_CONVERTED_POINTS,
  ValidRegion = Q_DRAW_VALID_REGION,
  ValidRegionFilled = Q_DRAW_VALID_REGION_FILLED,
  AbsoluteSystem = Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM,
  RelativeSystem = Q_DRAW_RELATIVE_COORDINATE_SYSTEM,
  PixelSystem = Q_DRAW_PIXEL_COORDINATE_SYSTEM,
  PoseVector = Q_DRAW_POSE_VECTOR,
  GridFiducial = Q_DRAW_GRID_FIDUCIAL,
};

constexpr bool IsCoordinateSystemDrawing(DrawOperation operation) {
  using enum DrawOperation;
  return operation == AbsoluteSystem || operation == RelativeSystem || operation == PixelSystem;
}

constexpr bool IsRecordDrawing(DrawOperation operation) {
  using enum DrawOperation;
  return operation == MeasuredPoints || operation == ConvertedPoints || operation == GridFiducial;
}

// What to draw. It names its source by ID, so a graphics list may keep it for longer than the source lives.
struct DrawRequest {
  QVL_ID source = Q_NULL;
  DrawOperation operation{};
  int64_t combinationFlags = 0;
  int64_t index = Q_DEFAULT;
  bool parameterChecking = false;  // of the call; a list keeps it for its renderings
};

// Whether the source stands for a calibration context, as all but the coordinate systems and the pose vector
// need; reports why not.
bool CheckDrawingSource(QVL_ID source);

// Draws into an image or a graphics list, or reports why not and draws nothing.
void DrawCalibration(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request);

}  // namespace qvl::cal
