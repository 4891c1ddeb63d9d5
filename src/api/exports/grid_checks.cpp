/*
 * Refuses grids that cannot be calibrated from, by testing the image, the description and the
 * detection settings separately. What a count or spacing may be depends on the context's settings:
 * partial detection goes with unknown counts, and a fiducial may supply the spacing.
 * CheckGridNumbers tests the bare numbers again in a shorter form. A check that fails reports one
 * message and returns false, so the order of the tests decides which message the user sees.
 */
#include "api/exports/grid_checks.h"

#include "api/exports/calibrated_objects.h"
#include "foundation/measure.h"

namespace qvl::cal {
namespace {

constexpr int64_t kMostGridPoints = 4194304;

// Applies to rows and columns alike. A count of 2 passes for other grids but is refused for a
// chessboard, which needs 3.
bool CheckFewest(core::Call* call, int64_t count, GridType type) {
  if (count < 2)
    return RefuseParameter(call, u"There must be at least 2 rows and 2 columns.");
  if (type.IsChessboard() && count < 3)
    return RefuseParameter(call, u"There must be at least 3 rows and 3 columns with Q_CHESSBOARD_GRID.");
  return true;
}

// Divides instead of multiplying, so large counts cannot overflow. With 1000 columns the limit is
// 4194304 / 1000 = 4194 rows; 4195 is refused. The columns must not be 0, so callers run
// CheckFewest on them first.
bool CheckPointCount(core::Call* call, const GridDescription& grid) {
  return grid.rows <= kMostGridPoints / grid.columns ||
         RefuseParameter(call, u"Too many calibration points in the grid.");
}

// Q_UNKNOWN and partial detection must come together: either one without the other is refused.
// Only a known count in a full grid goes on to the minimum.
bool CheckGridCount(core::Call* call, const GridDetectionSettings& settings, int64_t count, GridType type) {
  const bool partial = settings.partial == Switch::Enabled;
  if (count == Q_UNKNOWN)
    return partial ||
           Refuse(
               call, ErrorCode::ParameterError,
               u"The number of rows or columns cannot be set to Q_UNKNOWN when Q_GRID_PARTIAL is set to Q_DISABLE.");
  if (partial)
    return Refuse(
        call, ErrorCode::ParameterError,
        u"The number of rows or columns must be set to Q_UNKNOWN when Q_GRID_PARTIAL is set to Q_ENABLE.");
  return CheckFewest(call, count, type);
}

// Q_FROM_FIDUCIAL is a marker and not a length, so it is recognised before the test for a positive
// number. That test is false for a NaN too, which is therefore refused.
bool CheckGridSpacing(core::Call* call, const GridDetectionSettings& settings, double spacing) {
  if (spacing == Q_FROM_FIDUCIAL)
    return settings.fiducial != FiducialType::None ||
           Refuse(
               call, ErrorCode::ParameterError,
               u"The grid spacing cannot be set to Q_FROM_FIDUCIAL when Q_GRID_FIDUCIAL is set to Q_NONE.");
  return (spacing > 0) || RefuseParameter(call, u"Invalid grid spacing.");
}

}  // namespace

bool CheckGridImage(core::Call* call, const core::ImageBufferInfo& image) {
  if (image.bands != 1 && image.bands != 3)
    return RefuseParameter(call,
                           u"The buffer containing the calibration grid must be 1 band or 3 bands buffer.");
  if (!core::IsUnsigned(image.type))  // floating-point samples carry the sign bit
    return RefuseParameter(call, u"The buffer containing the calibration grid must be unsigned buffer.");
  if (core::BitDepth(image.type) > 16)
    return RefuseParameter(call, u"The buffer containing the calibration grid must be 16 bits or less.");
  return true;
}

bool CheckGridDescription(core::Call* call, const CCalibrationContext& context, const GridDescription& grid) {
  const GridDetectionSettings& settings = context.gridSettings;
  // The type is validated first because the tests after it ask the type what it is.
  if (!grid.type.IsValid())
    return RefuseParameter(call, u"Invalid GridType.");
  if (grid.type.HasCounterClockwiseYAxis() && context.model->GetMode() == CalibrationMode::Uniform)
    return RefuseParameter(
        call, u"Q_Y_AXIS_COUNTER_CLOCKWISE cannot be used when calibrating a uniform transformation.");
  if (!CheckGridCount(call, settings, grid.rows, grid.type) ||
      !CheckGridCount(call, settings, grid.columns, grid.type))
    return false;
  // Q_UNKNOWN is no count to multiply. When both counts are known they have passed CheckFewest by
  // now, so the division inside is by 2 or more.
  if (grid.rows != Q_UNKNOWN && grid.columns != Q_UNKNOWN && !CheckPointCount(call, grid))
    return false;
  return CheckGridSpacing(call, settings, grid.rowSpacing) &&
         CheckGridSpacing(call, settings, grid.columnSpacing);
}

bool CheckGridNumbers(core::Call* call, const GridDetectionSettings& settings, const GridDescription& grid) {
  // Only a partial chessboard does without counts. For another type the counts are tested even if
  // partial detection is enabled.
  const bool ignoresCounts = settings.partial == Switch::Enabled && grid.type.IsChessboard();
  return (ignoresCounts || (CheckFewest(call, grid.rows, grid.type) &&
                            CheckFewest(call, grid.columns, grid.type) && CheckPointCount(call, grid))) &&
         CheckInput(call,
                    HoldsMeasures(grid.offset) && IsScale(grid.rowSpacing) && IsScale(grid.columnSpacing));
}

bool CheckGridSettings(core::Call* call, const GridDetectionSettings& settings, GridType type) {
  const bool partial = settings.partial == Switch::Enabled;
  const bool hasFiducial = settings.fiducial != FiducialType::None;
  // Looks at X alone. The third conflict below refuses an X hint without a Y hint and the reverse,
  // so by the last conflict this stands for both.
  const bool hasPixelHint = settings.hintPixelX != kNoHint;
  const bool hasAngleHint = settings.hintAngle != kNoHint;
  const struct {
    bool applies;
    std::u16string_view message;
  } conflicts[] = {
      {!type.IsChessboard() && partial,
       u"When not using Q_CHESSBOARD_GRID, Q_GRID_PARTIAL must be set to Q_DISABLE."},
      {!type.IsChessboard() && hasFiducial,
       u"When not using Q_CHESSBOARD_GRID, Q_GRID_FIDUCIAL must be set to Q_NONE."},
      {hasPixelHint != (settings.hintPixelY != kNoHint),
       u"You cannot set only one of Q_GRID_HINT_PIXEL_X and Q_GRID_HINT_PIXEL_Y."},
      {!partial && hasAngleHint,
       u"When Q_GRID_PARTIAL is set to Q_DISABLE, Q_GRID_HINT_ANGLE_X must be set to Q_NONE."},
      {!partial && settings.shape != GridShape::Rectangle,
       u"When Q_GRID_PARTIAL is set to Q_DISABLE, Q_GRID_SHAPE must be set to Q_RECTANGLE."},
      {!partial && hasFiducial,
       u"When Q_GRID_PARTIAL is set to Q_DISABLE, Q_GRID_FIDUCIAL must be set to Q_NONE."},
      {hasFiducial && (hasPixelHint || hasAngleHint),
       u"When using a grid with a fiducial, Q_GRID_HINT_PIXEL_X, Q_GRID_HINT_PIXEL_Y, and Q_GRID_HINT_ANGLE_X must be set to Q_NONE."},
  };
  // The first conflict that applies is the only one reported. A grid that is no chessboard, with
  // partial detection and a fiducial both on, gets the message about Q_GRID_PARTIAL.
  for (const auto& conflict : conflicts)
    if (conflict.applies)
      return Refuse(call, ErrorCode::ParameterError, conflict.message);
  return true;
}

}  // namespace qvl::cal
