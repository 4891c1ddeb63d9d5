/*
 * Carries out a request to draw a coordinate system, from the choice of calibrations to the
 * finished drawing. It settles which calibration supplies the system and which one the image is
 * seen through, and turns the former into a pose. That pose goes into the calibration of a
 * temporary region over the image, and the layout and the drawing both work from that region. A
 * step that yields nothing ends the request.
 */
#include "transform/draw/coordinate_system.h"

#include "api/context/resolve.h"
#include "foundation/error_report.h"
#include "foundation/id_holder.h"
#include "platform/core/calibration_service.h"
#include "transform/draw/coordinate_system_drawing.h"
#include "transform/draw/drawing_support.h"

namespace qvl::cal {
namespace {

// The core converts world units through the destination's own calibration. So the drawing goes into a region
// that covers the image and has a calibration of its own, whose relative system is the one to draw.
CBufferIdHolder PrepareCoordinateSystemTarget(QVL_ID image, const ResolvedCalibration& calibration,
                                              const RigidPose& pose) {
  ImageCalibrationDescriptor descriptor = DrawingDescriptorOf(calibration);
  if (!PoseDrawingDescriptor(*calibration.context, descriptor, pose))
    return {};
  const core::ImageBufferInfo& whole = *core::FindBuffer(image);
  // The region starts at (0, 0) and has the image's full size, so pixel positions are the same in
  // both.
  CBufferIdHolder region = CBufferIdHolder::Region(image, {0, 0, whole.width, whole.height});
  if (region)
    *core::DescriptorForWriting(region.heldId()) = descriptor;
  return region;
}

void RunCoordinateSystemDrawing(QVL_ID graphicsId, QVL_ID image, const ResolvedCalibration& calibration,
                                const RigidPose& pose, int64_t combinationFlags) {
  if (!CheckCalibratedForDrawing(*calibration.context))
    return;
  // Held until the end of the function, because the view is built from the region's descriptor and
  // the drawing uses its identifier.
  const CBufferIdHolder target = PrepareCoordinateSystemTarget(image, calibration, pose);
  if (!target)
    return;
  // The flags are decoded after the calibration check and the preparation of the region, so a
  // failure there hides a bad combination.
  const std::optional elements = DecodeCoordinateSystemFlags(combinationFlags);
  if (!elements)
    return;

  const WorldView view = {*calibration.context, *GetAttachedDescriptor(target.heldId()), target->width,
                          target->height, Viewport::Of(graphicsId)};
  // The drawing keeps references to the view and the layout, so both must outlive the Draw call.
  if (const std::optional layout = LayOutAxes(view, elements->placeCrossing))
    CoordinateSystemDrawing(graphicsId, target.heldId(), view, *layout, *elements).Draw();
}

}  // namespace

std::optional<CoordinateSystemElements> DecodeCoordinateSystemFlags(int64_t combinationFlags) {
  CoordinateSystemElements elements = {.placeCrossing = (combinationFlags & Q_PLACE_CROSSING) != 0};
  // The whole remaining value is compared, so the element flags are alternatives and not bits to
  // be combined; 0 stands for the full set. The mask is made in 64 bits so that unknown high bits
  // survive it and are refused.
  switch (combinationFlags & ~int64_t{Q_PLACE_CROSSING}) {
    case 0:
    case Q_ALL_ELEMENTS:
      elements.dots = elements.crosses = elements.legend = true;
      elements.axes = AxesMode::Full;
      break;
    case Q_ONLY_AXES: elements.axes = AxesMode::Full; break;
    case Q_ONLY_SHORT_AXES: elements.axes = AxesMode::Short; break;
    case Q_ONLY_CROSSES: elements.crosses = true; break;
    case Q_ONLY_DOTS: elements.dots = true; break;
    case Q_ONLY_LEGEND: elements.legend = true; break;
    default:
      return RefuseValue(
          nullptr, ErrorCode::InvalidParameter,
          u"Invalid combination flag added to Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM or Q_DRAW_RELATIVE_COORDINATE_SYSTEM.");
  }
  return elements;
}

void DrawCoordinateSystem(QVL_ID graphicsId, QVL_ID image, const DrawRequest& request,
                          graphics::Timing timing) {
  const bool ofPixels = request.operation == DrawOperation::PixelSystem;
  ResolvedCalibration source =
      ResolveCalibrationContext(ofPixels ? Q_DEFAULT_UNIFORM_CALIBRATION : request.source);
  // The pixel system uses the uniform default on both sides, whatever calibration the image has.
  ResolvedCalibration destination = ofPixels ? source : ResolveCalibrationContext(image);
  // Each side stands in for the other if it has no context, so the test below fails only when both
  // lack one.
  if (source.context == nullptr)
    source = destination;
  if (destination.context == nullptr)
    destination = source;

  if (destination.context != nullptr) {
    const bool absolute = request.operation == DrawOperation::AbsoluteSystem;
    // The default pose leaves the drawn system on the absolute one. Otherwise the pose is the
    // source's relative system, and it is then applied to the destination's calibration. The pixel
    // system takes this second way too.
    const RigidPose pose =
        absolute ? RigidPose() : DrawingDescriptorOf(source).Pose(CoordinateSystemValue::Relative);
    RunCoordinateSystemDrawing(graphicsId, image, destination, pose, request.combinationFlags);
  } else if (timing == graphics::Timing::Immediate) {
    core::ReportError(
        nullptr, ErrorCode::InvalidParameter,
        u"No calibration available. Either provide a source calibration context or calibrated image, or a calibrated destination image.");
  }
}

}  // namespace qvl::cal
