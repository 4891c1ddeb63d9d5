/*
 * Routes a draw request to the drawing for its operation. DrawCalibration opens access to the
 * destination, Dispatch chooses the drawing, and the boolean that comes back decides whether the
 * access is marked as done. Points and coordinate systems are wrapped in a callback that is handed
 * its context and image when it runs, while the valid region, the fiducial and the pose vector go
 * to their drawing functions directly.
 */
#include "transform/draw/draw.h"

#include "api/context/resolve.h"
#include "foundation/error_report.h"
#include "foundation/graphics_holder.h"
#include "platform/core/graphics/graphics_list.h"
#include "transform/draw/coordinate_system.h"
#include "transform/draw/markings.h"

namespace qvl::cal {
namespace {

using graphics::Timing;

// The points and the coordinate systems depend on the image's calibration, so a graphics list draws them only
// when it is rendered. What can be checked without the image is checked now.
bool SubmitCalibrationPoints(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request) {
  // Only the outcome counts here. The callback selects the record again by source and index, so no
  // pointer into the table has to survive until then.
  if (SelectRecord(request) == nullptr)
    return false;
  // The request is captured by value because the callback may run after the caller's reference has
  // ended.
  graphics::DrawWithCallback(graphicsId, destination, [request](QVL_ID context, QVL_ID image, Timing) {
    DrawCalibrationPoints(context, image, request);
  });
  // True means submitted: what the callback reports later does not reach this result.
  return true;
}

bool SubmitCoordinateSystem(CGraphicsContextHolder& holder, QVL_ID destination, const DrawRequest& request) {
  // For a destination that is not a group, the submission goes ahead without a look at the flags.
  if (graphics::IsGroup(destination) && !DecodeCoordinateSystemFlags(request.combinationFlags))
    return false;
  holder.SetGraphicsControl(graphics::Control::Units, graphics::Units::Pixel);
  graphics::DrawWithCallback(holder.id(), destination,
                             [request](QVL_ID context, QVL_ID image, Timing timing) {
                               DrawCoordinateSystem(context, image, request, timing);
                             });
  return true;
}

bool Dispatch(CGraphicsContextHolder& holder, QVL_ID destination, const DrawRequest& request) {
  switch (request.operation) {
    case DrawOperation::MeasuredPoints:
    case DrawOperation::ConvertedPoints: return SubmitCalibrationPoints(holder.id(), destination, request);
    case DrawOperation::ValidRegion:
    case DrawOperation::ValidRegionFilled: return DrawValidRegion(holder.id(), destination, request);
    case DrawOperation::GridFiducial: return DrawGridFiducial(holder.id(), destination, request);
    case DrawOperation::PoseVector:  // the operation as a whole: with combination flags it is none
      if (request.combinationFlags == 0)
        return DrawPoseVector(holder.id(), destination, request);
      break;
    case DrawOperation::AbsoluteSystem:
    case DrawOperation::RelativeSystem:
    case DrawOperation::PixelSystem: return SubmitCoordinateSystem(holder, destination, request);
  }
  // Reached by a pose vector with combination flags, which breaks out of the switch, and by a
  // value outside the enumeration.
  return Refuse(nullptr, ErrorCode::InvalidParameter, u"Invalid operation type.");
}

}  // namespace

bool CheckDrawingSource(QVL_ID source) {
  return ResolveCalibrationContext(source).context != nullptr ||
         Refuse(
             nullptr, ErrorCode::InvalidParameter,
             u"ContextCalOrImageBufId must not be Q_NULL and must be a calibration context for this draw operation.");
}

void DrawCalibration(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request) {
  // Declared before the holder, so that the holder is destroyed first, while the access still
  // exists.
  const BufferAccessGuard access(destination);
  CGraphicsContextHolder holder(graphicsId);
  if (Dispatch(holder, access.target(), request))
    access.MarkBufferAccessDone();
}

}  // namespace qvl::cal
