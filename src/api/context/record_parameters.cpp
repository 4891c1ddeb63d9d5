// The control and inquiry types of a calibration-point record.
#include <algorithm>
#include <array>
#include <cmath>

#include "api/context/point_record.h"

namespace qvl::cal {
namespace {

// A source restored from a stream is cast without a range check, so it may match no enumerator. It
// then leaves the switch and answers Q_SOURCE_OTHER.
int64_t PublicSource(RecordSource source) {
  switch (source) {
    case RecordSource::Empty: return Q_SOURCE_EMPTY;
    case RecordSource::Grid: return Q_SOURCE_GRID;
    case RecordSource::PointList: return Q_SOURCE_POINT_LIST;
  }
  return Q_SOURCE_OTHER;
}

ParameterResult DispatchPoints(const CalibrationPointRecord& record, const ParameterRequest& request) {
  const auto coordinates = [&](std::span<const Point2d> points, double Point2d::*coordinate) {
    // The list is built inside the callback, so a mere check or a refused control copies no
    // points.
    return AnswerReadOnlyWith(request, [&] { request.Answer(CopyCoordinates(points, coordinate)); });
  };
  switch (request.type) {
    case Q_RECORD_SOURCE: return AnswerReadOnly(request, PublicSource(record.source));
    case Q_RECORD_POINT_COUNT: return AnswerReadOnly(request, record.pointCount);
    case Q_RECORD_PIXEL_X: return coordinates(record.pixelPoints, &Point2d::x);
    case Q_RECORD_PIXEL_Y: return coordinates(record.pixelPoints, &Point2d::y);
    case Q_RECORD_WORLD_X: return coordinates(record.worldPoints, &Point2d::x);
    case Q_RECORD_WORLD_Y: return coordinates(record.worldPoints, &Point2d::y);
    case Q_RECORD_WORLD_Z:
      return AnswerReadOnlyWith(request, [&] { request.Answer(GetPointValueList(record)); });
    default: return ParameterResult::NotHandled;
  }
}

// The user sees the magnitude only. The sign is the direction of the y axis, and stays.
ParameterResult ControlRowSpacing(double& rowSpacing, const ParameterRequest& request, double defaultValue) {
  // Works on a copy without the sign, so that comparison and answer use what the user sees. With a
  // spacing of -2, an inquiry answers 2, setting 2 changes nothing, and setting 3 stores -3.
  double magnitude = std::abs(rowSpacing);
  const ParameterResult result = ControlDoubleParameter(magnitude, request, request.value > 0, defaultValue);
  if (result == ParameterResult::Changed)
    rowSpacing = std::copysign(magnitude, rowSpacing);
  return result;
}

// The validity tests below are also evaluated for inquiries, where the value is normally 0, but
// ControlDoubleParameter heeds them only for controls. Offsets may have either sign; counts and
// spacings must be above 0.
ParameterResult DispatchGrid(GridParameters& grid, const ParameterRequest& request) {
  constexpr double kSpacing = GridParameters::kDefaultSpacing;
  constexpr int64_t kCount = GridParameters::kDefaultCount;
  const double value = request.value;
  switch (request.type) {
    case Q_RECORD_OFFSET_X: return ControlDoubleParameter(grid.gridOffsetX, request, true, 0);
    case Q_RECORD_OFFSET_Y: return ControlDoubleParameter(grid.gridOffsetY, request, true, 0);
    case Q_RECORD_OFFSET_Z: return ControlDoubleParameter(grid.gridOffsetZ, request, true, 0);
    case Q_RECORD_ROWS: return ControlIntegerParameter(grid.rowCount, request, value > 0, kCount);
    case Q_RECORD_COLUMNS: return ControlIntegerParameter(grid.columnCount, request, value > 0, kCount);
    case Q_RECORD_ROW_SPACING: return ControlRowSpacing(grid.rowSpacing, request, kSpacing);
    case Q_RECORD_COLUMN_SPACING:
      return ControlDoubleParameter(grid.columnSpacing, request, value > 0, kSpacing);
    case Q_RECORD_GRID_TYPE:
      return ControlIntegerParameter(grid.gridType, request, request.IsOneOf({Q_DOT_GRID, Q_CHESSBOARD_GRID}),
                                     GridKind::Dots);
    default: return ParameterResult::NotHandled;
  }
}

// Writes the text, cut to the capacity, in the form that the type's flags ask for.
ParameterResult AnswerText(const ParameterRequest& request, std::u16string_view text, int64_t capacity) {
  // The capacity is a number and goes to the results, so this must come before anything that
  // writes to the text pointer.
  if (request.type & Q_TEXT_CAPACITY)
    return AnswerReadOnly(request, capacity);
  return AnswerReadOnlyWith(request, [&] {
    // One character is left for the terminator: a capacity of 16 lets 15 through.
    const std::u16string_view cut = text.substr(0, capacity - 1);
    // Without a destination nothing is written, and the inquiry still ends as Done.
    if (!request.text)
      return;
    // The flag alone tells the type of the caller's buffer, which has to match it.
    if (request.type & Q_NARROW_TEXT)
      CopyNarrowString(cut, static_cast<char*>(request.text));
    else
      *std::ranges::copy(cut, static_cast<char16_t*>(request.text)).out = u'\0';
  });
}

void AnswerOutline(const CalibrationPointRecord& record, const ParameterRequest& request) {
  constexpr std::array<double, GridParameters::kFiducialValueCount> kNoOutline{};
  // Zeros go out first because the stored outline may be empty. The caller then gets eight zeros,
  // as far as the results reach, instead of whatever the buffer held.
  request.Answer(kNoOutline);
  request.Answer(record.fiducialValues);
}

ParameterResult DispatchFiducial(const CalibrationPointRecord& record, const ParameterRequest& request) {
  // Only the check reports a missing fiducial. A real inquiry is still answered, from the values
  // the record holds.
  const bool absent =
      record.fiducialType == FiducialType::None && request.mode == ParameterMode::CheckInquiry;
  // The result is computed before this decides, which does no harm: in the one mode where it is
  // replaced, nothing has been written.
  const auto ifPresent = [&](ParameterResult result) {
    return absent ? ParameterResult::NotHandled : result;
  };
  switch (request.type) {
    case Q_RECORD_UNIT: return AnswerReadOnly(request, record.unitCode);
    case Q_RECORD_FIDUCIAL: return AnswerReadOnly(request, record.fiducialType);
    case Q_RECORD_FIDUCIAL_FLAG: return ifPresent(AnswerReadOnly(request, record.fiducialValue));
    case Q_RECORD_FIDUCIAL_OUTLINE:
      return ifPresent(AnswerReadOnlyWith(request, [&] { AnswerOutline(record, request); }));
  }
  // Masking the narrow flag lets both character forms share a case. AnswerText still gets the
  // unmasked type and picks the form from it.
  switch (request.type & ~Q_NARROW_TEXT) {
    case Q_RECORD_UNIT_NAME:
    case Q_RECORD_UNIT_NAME + Q_TEXT_CAPACITY:
      return AnswerText(request, GetWorldUnitName(record), kUnitNameCapacity);
    case Q_RECORD_FIDUCIAL_TEXT:
      return ifPresent(AnswerText(request, record.fiducialText, kFiducialTextCapacity));
    // The capacity does not depend on a fiducial being there, so it is answered without ifPresent.
    // The empty text is never used.
    case Q_RECORD_FIDUCIAL_TEXT + Q_TEXT_CAPACITY: return AnswerText(request, {}, kFiducialTextCapacity);
    default: return ParameterResult::NotHandled;
  }
}

}  // namespace

// Asks the three dispatchers in turn; any result but NotHandled ends the search, refusals
// included.
ParameterResult DispatchPointRecordParameter(CalibrationPointRecord& record,
                                             const ParameterRequest& request) {
  ParameterResult result = DispatchPoints(record, request);
  // The grid and fiducial types are unknown to other records, so the source must be Grid before a
  // grid value can be set.
  if (record.source != RecordSource::Grid)
    return result;
  if (result == ParameterResult::NotHandled)
    result = DispatchGrid(record, request);
  if (result == ParameterResult::NotHandled)
    result = DispatchFiducial(record, request);
  return result;
}

}  // namespace qvl::cal
