/*
 * Keeps the values derived from a calibration in step with their context, and converts between
 * stored forms and those the user sees. A change to a descriptor's systems goes through
 * MarkDescriptorChanged, which stamps it before the refresh; a change to the intrinsics goes
 * through InvalidateContextDescriptor, which gives no new stamp because the systems are as before.
 * The tool link builds on this: a capture stores the camera's place in the tool system, and later
 * moves use that stored pair until the next capture.
 */
#include "api/context/context.h"

#include <algorithm>

#include "api/context/pixel_size.h"
#include "foundation/registry/settings.h"
#include "numeric/angle.h"
#include "platform/core/objects.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;

// A descriptor other than the context's own, told apart by address, only makes the maps stale. For
// the context's own the model must exist.
void RefreshDerivedState(CCalibrationContext& context, ImageCalibrationDescriptor& descriptor) {
  context.warpMapCache.MarkStale();
  if (&descriptor != &context.descriptor)
    return;
  UpdateContextPixelSize(context, descriptor);
  context.model->RefreshDescriptorTransform(descriptor);
}

double ScaleWithoutEstimate(const CCalibrationContext& context) {
  return context.model->calibrated ? kNotSet : 1;
}

double EstimatedScale(const CCalibrationContext& context, double pixelsPerUnit) {
  return pixelsPerUnit != kNotSet ? 1 / pixelsPerUnit : ScaleWithoutEstimate(context);
}

bool IsToolLinked(const CCalibrationContext& context, const CoordinateSystemBlock& systems) {
  return context.toolLinkSetting == Switch::Enabled && systems.IsDefined(Tool) && systems.IsDefined(Camera);
}

// The camera's pose in the tool system, and its inverse.
PosePair ComposeAndOrthonormalizePose(const RigidPose& tool, const RigidPose& camera) {
  // ComposePoses applies its first argument first, so this goes from tool to absolute to camera
  // coordinates. The inverse is taken after orthonormalizing, so that both halves of the pair hold
  // the same rotation.
  RigidPose toolToCamera = ComposePoses(tool, InvertedPoseCopy(camera));
  OrthonormalizeIfNeeded(toolToCamera);
  return {InvertedPoseCopy(toolToCamera), toolToCamera};
}

}  // namespace

CCalibrationContext::CCalibrationContext(QVL_ID owner)
    : ownerSystemId(owner), relativeAngleCcw(static_cast<Switch>(ReadRelativeAngleSetting())) {
  // Taken from the object directly, since a lookup by ID needs a contextId, which is not assigned
  // here.
  descriptor.changeStamp = NextChangeStamp(*this);
}

void RecreateCalibrationModel(CCalibrationContext& context, CalibrationMode mode) {
  CreateCalibrationModel(context.model, mode, context);
  if (context.model)
    context.model->RefreshDescriptorTransform(context.descriptor);
}

void InitPredefinedContext(CCalibrationContext& context, QVL_ID id, CalibrationMode mode) {
  context.descriptor.contextId = id;
  RecreateCalibrationModel(context, mode);
  context.model->calibrated = true;
  context.model->status = CalibrationStatus::Calibrated;
  // With calibrated set, the scale getters would return kNotSet if these had no value.
  context.pixelsPerUnitX = context.pixelsPerUnitY = 1;
}

void ResetCalibrationPointRecords(CCalibrationContext& context) {
  context.displacementRecords.clear();
  context.calibrationRecords.clear();
  // Must be the table that gets the record below, or LastRecord could look in the emptied
  // displacement table.
  context.activeRecords = &context.calibrationRecords;
  CalibrationPointRecord& record = context.calibrationRecords.emplace_back();
  record.worldPointSystem = context.worldPointSystem;
  record.coordinateSystems = context.descriptor.Block();
}

int64_t StampFromId(QVL_ID contextId) {
  auto* const context =
      core::FindObject<CCalibrationContext>(contextId, core::ObjectType::CalibrationContext);
  return context ? NextChangeStamp(*context) : kNoStamp;
}

void MarkDescriptorChanged(CCalibrationContext& context, ImageCalibrationDescriptor& descriptor) {
  StampDescriptorVersion(descriptor);
  RefreshDerivedState(context, descriptor);
}

void InvalidateContextDescriptor(CCalibrationContext& context, ImageCalibrationDescriptor& descriptor) {
  context.errorValidityFlags = 0;
  context.warpMapCache.Invalidate();
  RefreshDerivedState(context, descriptor);
}

double GetPixelScaleX(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor) {
  return descriptor.constantPixelSize ? descriptor.scaleX : EstimatedScale(context, context.pixelsPerUnitX);
}

double GetPixelScaleY(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor) {
  return descriptor.constantPixelSize ? descriptor.scaleY : EstimatedScale(context, context.pixelsPerUnitY);
}

double GetPixelAspectRatio(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor) {
  if (descriptor.constantPixelSize)
    return descriptor.scaleX / descriptor.scaleY;
  // The ratio is turned over because these are pixels per unit: 4 along x and 2 along y are scales
  // of 0.25 and 0.5, and 2 / 4 = 0.5.
  if (context.pixelsPerUnitX != kNotSet && context.pixelsPerUnitY != kNotSet)
    return context.pixelsPerUnitY / context.pixelsPerUnitX;
  return ScaleWithoutEstimate(context);
}

double GetContextAngleDegrees(const CCalibrationContext& context) {
  const double radians = context.gridSettings.hintAngle;
  return radians == kNoHint ? kNoHint : -RadiansToDegrees(radians);
}

// The sign changes as well as the unit, so 30 degrees is stored as about -0.52 radians. kNoHint
// passes unconverted both ways, or it would no longer be recognised.
void SetContextAngleDegrees(CCalibrationContext& context, double degrees) {
  context.gridSettings.hintAngle = degrees == kNoHint ? kNoHint : -DegreesToRadians(degrees);
}

double ConvertAngleForImage(const CCalibrationContext& context, double degrees) {
  // Only the counter-clockwise setting together with flipped axes leaves the angle alone;
  // otherwise 30 becomes 330.
  return context.relativeAngleCcw == Switch::Enabled && context.axisFlipped ? degrees : ReverseAngle(degrees);
}

int64_t GetContextNameLength(const CCalibrationContext& context) {
  return context.name.empty() ? 0 : context.name.count();
}

void CopyContextNameWide(const CCalibrationContext& context, char16_t* buffer) {
  std::copy_n(context.name.data(), GetContextNameLength(context), buffer);
}

void CopyContextNameNarrow(const CCalibrationContext& context, char* buffer) {
  if (!context.name.empty())
    CopyNarrowString(context.name, buffer);
}

void CaptureToolLink(CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor) {
  if (!IsToolLinked(context, descriptor))
    return;
  const PosePair link = ComposeAndOrthonormalizePose(descriptor.Pose(Tool), descriptor.Pose(Camera));
  context.linkPose = link.pose;
  context.inverseLinkPose = link.inverse;
}

void PropagateToolLink(CCalibrationContext& context, ImageCalibrationDescriptor& descriptor,
                       CoordinateSystemValue moved) {
  // The stored link maps camera to tool coordinates, and the moved tool's pose takes those on to
  // absolute ones; a moved camera uses the inverse in the same way. A move of another system
  // changes neither pose.
  if (IsToolLinked(context, descriptor)) {
    if (moved == Tool)
      descriptor.SetPose(Camera, ComposePoses(context.linkPose, descriptor.Pose(Tool)));
    else if (moved == Camera)
      descriptor.SetPose(Tool, ComposePoses(context.inverseLinkPose, descriptor.Pose(Camera)));
  }
  MarkDescriptorChanged(context, descriptor);
}

void SetToolLinkSetting(CCalibrationContext& context, Switch setting) {
  const bool wasDisabled = context.toolLinkSetting == Switch::Disabled;
  // Set before the capture, which checks it. Switching on captures afresh, so moves made while the
  // link was off are kept; enabling it when already enabled leaves the old link.
  context.toolLinkSetting = setting;
  if (wasDisabled)
    CaptureToolLink(context, context.descriptor);
}

void SetToolPosition(CCalibrationContext& context, Point3d position) {
  SetPoseToTranslation(context.descriptor, position);
  // A tool that is not defined stays so, and the camera is then not moved.
  PropagateToolLink(context, context.descriptor, Tool);
}

}  // namespace qvl::cal
