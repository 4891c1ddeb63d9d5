/*
 * Draws calibration points, the valid region, the grid fiducial and the pose vector as crosses,
 * polygons, segments and arrows. The points and the fiducial start from SelectRecord, which finds
 * the record or reports why there is none; the other two read the source directly. World points
 * alone need converting: they pass through a private descriptor whose relative system is first
 * moved to where it lay when the points were given.
 */
#include "transform/draw/markings.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "api/context/fixturing_offset.h"
#include "api/context/resolve.h"
#include "foundation/error_report.h"
#include "models/linear_interpolation_model.h"
#include "transform/draw/drawing_support.h"

namespace qvl::cal {
namespace {

using graphics::PolygonStyle;
using graphics::Units;

constexpr double kPointMarkerSize = 2;  // pixels
constexpr double kPoseArrowSize = 20;

// The world points were given in the relative system as it lay at that time, or else in the absolute one.
const RigidPose& PoseOfWorldPoints(const CalibrationPointRecord& record) {
  // Static because the function returns a reference to it, which a local object would leave
  // dangling.
  static constexpr RigidPose kIdentity;
  return record.worldPointSystem == CoordinateSystemValue::Relative
             ? record.coordinateSystems.Pose(CoordinateSystemValue::Relative)
             : kIdentity;
}

// SelectRecord must have accepted the request first, since the source's context is dereferenced
// here without a test. An empty result means that the reason has been reported.
std::optional<CoordinateArrays> ConvertWorldPoints(const CalibrationPointRecord& record,
                                                   const DrawRequest& request, QVL_ID image) {
  CCalibrationContext& source = *ResolveCalibrationContext(request.source).context;
  ResolvedCalibration destination = ResolveCalibrationContext(image);
  if (destination.context == nullptr)
    destination = {.context = &source};
  const CCalibrationContext& context = *destination.context;
  // Made also without parameter checking: a model that was never fitted has nothing to convert with.
  if (!CheckCalibratedForDrawing(context))
    return std::nullopt;
  // World points with a Z from a 3D source need a destination that supports 3D. A record without Z
  // passes this test.
  if (request.parameterChecking && source.model->Supports3d() && record.hasWorldZ &&
      !context.model->Supports3d()) {
    return RefuseValue(
        nullptr, ErrorCode::ParameterError,
        u"Since calibration context is in 3D mode, destination image must either not be calibrated or be calibrated in 3D mode.");
  }

  // A copy, so that moving the relative system for this drawing leaves the calibration's own
  // descriptor alone.
  ImageCalibrationDescriptor descriptor = DrawingDescriptorOf(destination);
  CoordinateArrays points(record.worldPoints);
  // The pose has to be applied first, because the projection starts from the descriptor's relative
  // system. If it fails, the points are not projected.
  if (!PoseDrawingDescriptor(context, descriptor, PoseOfWorldPoints(record)) ||
      !ProjectToPixels(context, descriptor, points, record.worldZ))
    return std::nullopt;
  return points;
}

CoordinateArrays GetFiducialCorners(const CalibrationPointRecord& record) {
  CoordinateArrays corners;
  // The values are stored as X, Y pairs: 0 and 1 make the first corner, 2 and 3 the second. There
  // is no bounds check, so DrawGridFiducial compares the count before calling.
  for (int64_t index = 0; index < GridParameters::kFiducialValueCount; index += 2)
    corners.Add({record.fiducialValues[index], record.fiducialValues[index + 1]});
  return corners;
}

}  // namespace

// Checked also without parameter checking, since a record that is not there cannot be read.
const CalibrationPointRecord* SelectRecord(const DrawRequest& request) {
  if (!CheckDrawingSource(request.source))
    return nullptr;
  const CalibrationPointRecordTable& records =
      *ResolveCalibrationContext(request.source).context->activeRecords;
  // The default index takes the last record. With three records, the default and 2 give the same
  // one, while 3 and -1 are refused. The pointer refers into the active table, so it must be used
  // before that table changes.
  if (records.empty())
    core::ReportError(nullptr, ErrorCode::ParameterError,
                      u"No calibration information is available to draw.");
  else if (request.index == Q_DEFAULT)
    return &records.back();
  else if (request.index < 0 || request.index >= std::ssize(records))
    core::ReportError(nullptr, ErrorCode::InvalidParameter, u"Invalid index.");
  else
    return &records[request.index];
  return nullptr;
}

bool DrawCalibrationPoints(QVL_ID graphicsId, QVL_ID image, const DrawRequest& request) {
  const CalibrationPointRecord* const record = SelectRecord(request);
  if (record == nullptr)
    return false;
  // Measured points are pixels already and are drawn as stored, without needing a fitted model.
  // The other operation converts world points, which can fail.
  const std::optional<CoordinateArrays> pixels = request.operation == DrawOperation::MeasuredPoints
                                                     ? CoordinateArrays(record->pixelPoints)
                                                     : ConvertWorldPoints(*record, request, image);
  if (pixels)
    graphics::DrawCrosses(graphicsId, image, *pixels, kPointMarkerSize, Units::Pixel);
  return pixels.has_value();
}

bool DrawValidRegion(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request) {
  if (!CheckDrawingSource(request.source))
    return false;
  const CCalibrationContext& context = *ResolveCalibrationContext(request.source).context;
  if (request.parameterChecking && !CheckCalibratedForDrawing(context))
    return false;
  // Made also without parameter checking: only the linear interpolation has a mesh to walk.
  if (context.model->GetMode() != CalibrationMode::LinearInterpolation) {
    return Refuse(
        nullptr, ErrorCode::InvalidParameter,
        u"Q_DRAW_VALID_REGION and Q_DRAW_VALID_REGION_FILLED are only supported in Q_LINEAR_INTERPOLATION mode.");
  }

  // The cast relies on the mode test above, which is why that test does not depend on parameter
  // checking.
  const auto& model = static_cast<const CLinearInterpolationModel&>(*context.model);
  // The polygon starts where the boundary's walk ends.
  std::vector<Point2d> boundary = model.pixelMesh().GetMeshBoundary();
  // Moves the last point to the front: A, B, C, D becomes D, A, B, C. An empty boundary is rotated
  // by zero, since one step would pass its end.
  std::rotate(boundary.rbegin(), boundary.rbegin() + (boundary.empty() ? 0 : 1), boundary.rend());
  const bool filled = request.operation == DrawOperation::ValidRegionFilled;
  graphics::DrawPolygon(graphicsId, destination, CoordinateArrays(boundary),
                        filled ? PolygonStyle::Filled : PolygonStyle::Outline, Units::Pixel);
  return true;
}

bool DrawGridFiducial(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request) {
  const CalibrationPointRecord* const record = SelectRecord(request);
  if (record == nullptr)
    return false;
  // A fiducial type alone is not enough: the corners are read by index, so all their values must
  // be present.
  if (record->fiducialType == FiducialType::None ||
      record->fiducialValues.count() < GridParameters::kFiducialValueCount) {
    return Refuse(nullptr, ErrorCode::ParameterError,
                  u"To perform this operation, Q_GRID_FIDUCIAL must be used during calibration.");
  }
  graphics::DrawPolygon(graphicsId, destination, GetFiducialCorners(*record), PolygonStyle::Outline,
                        Units::Pixel);
  return true;
}

// QcalDraw has made sure that the source is a fixturing offset. In an image without a calibration the core
// takes world units for pixels, as a unit calibration of the image would have them.
bool DrawPoseVector(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request) {
  // The offset is dereferenced untested, so callers must have established what the source is.
  const CFixturingOffset& offset = *GetFixturingOffsetById(request.source);
  SegmentArrays vector;
  vector.Add({0, 0}, {offset.positionX, offset.positionY});
  graphics::DrawSegments(graphicsId, destination, vector.starts, vector.ends, Units::World);
  // `ends` holds the single position, matched by a span of one angle that refers to the offset
  // itself.
  graphics::DrawArrows(graphicsId, destination, vector.ends, {&offset.positionAngle, 1}, kPoseArrowSize,
                       Units::World);
  return true;
}

}  // namespace qvl::cal
