/*
 * Saves and restores the settings of a camera model, passes a displacement on to the derived
 * model, and builds the linear mappings between pixels and normalised camera coordinates. One
 * table drives both saving and restoring, so that they agree on each item's tag and number type.
 * The two mappings undo each other's scale and offset, and each carries the distortion value for
 * its own direction.
 */
#include "models/model_3d.h"

#include <array>
#include <optional>

#include "api/context/context.h"
#include "persist/stream/stream_items.h"

namespace qvl::cal {
namespace {

struct SettingItem {
  int64_t type;
  int32_t tag;
  bool isInteger;
};

// The tag is what finds an item again in a stream, so a changed tag would leave settings saved
// under the old one at their defaults.
constexpr std::array<SettingItem, 11> kSettingItems = {{
    {Q_POSE_METHOD, 76, true},
    {Q_POSE_ITERATION_MODE, 77, true},
    {Q_POSE_FIXED_ITERATIONS, 78, true},
    {Q_POSE_FIXED_SAMPLE_SIZE, 79, true},
    {Q_POSE_ITERATION_BUDGET, 80, true},
    {Q_POSE_MAX_SAMPLE_SIZE, 81, true},
    {Q_POSE_OUTLIER_COUNT, 82, true},
    {Q_POSE_CONFIDENCE, 83, false},
    {Q_POSE_SAMPLE_COST, 84, false},
    {Q_POSE_THRESHOLD_TYPE, 85, true},
    {Q_POSE_THRESHOLD, 86, false},
}};

// The principal point as seen from the origin of the descriptor's image.
Point2d PrincipalPointIn(const ImageCalibrationDescriptor& descriptor, const CameraParameterRecord& camera) {
  // With the principal point at 320 and an image offset of 100, the result is 220.
  return camera.PrincipalPointInForce() -
         Point2d{static_cast<double>(descriptor.imageOffsetX), static_cast<double>(descriptor.imageOffsetY)};
}

}  // namespace

void CCalibrationModel3d::SaveSettings(CExchangeStream& stream) const {
  // The inquiries run on a copy, which leaves the model's own settings alone in this const method.
  Model3dSettings settings = *GetSettingsReadOnly();
  for (const SettingItem& item : kSettingItems) {
    double value = 0;
    DispatchModel3dSetting(settings, ParameterRequest::Inquiry(item.type, value));
    if (item.isInteger)
      WriteInteger(stream, static_cast<int64_t>(value), item.tag);
    else
      WriteDouble(stream, value, item.tag);
  }
}

// A missing item leaves its default; a stored value goes in as it stands.
bool CCalibrationModel3d::RestoreSettings(CExchangeStream& stream) {
  // Resets the model's own settings first and then fills them in place. When a value is refused,
  // the items before it stay stored and those after it keep their defaults.
  Model3dSettings& settings = *GetSettings() = {};
  for (const SettingItem& item : kSettingItems) {
    std::optional<double> value;
    if (!item.isInteger)
      value = ReadDouble(stream, item.tag);
    else if (const std::optional<int64_t> integer = ReadInteger(stream, item.tag))
      value = static_cast<double>(*integer);
    if (value && !StoreModel3dSetting(settings, item.type, *value))
      return false;
  }
  return true;
}

bool CCalibrationModel3d::ApplyDisplacement(RunOperation operation) {
  const CalibrationPointRecord* const record = ownerContext_.LastRecord();
  if (operation == RunOperation::DisplaceRelative)
    ApplyDisplacementPose();
  else if (record && record->worldPointSystem != CoordinateSystemValue::Absolute)
    ApplyRecordDisplacement();
  // The result depends on the operation alone, not on whether a displacement was applied above.
  return operation == RunOperation::DisplaceCamera;
}

CameraMapping CCalibrationModel3d::GetCameraToPixelMapping(
    const ImageCalibrationDescriptor& descriptor) const {
  const CameraParameterRecord& camera = ownerContext_.cameraParameters;
  const Point2d principal = PrincipalPointIn(descriptor, camera);
  // Distortion is only handed over, as Apply does not use it: an ideal point has to go through
  // DistortPoint before Apply.
  return {camera.focalScale, principal.x, camera.AspectRatioInForce() * camera.focalScale, principal.y,
          GetCameraToPixelDistortion()};
}

CameraMapping CCalibrationModel3d::GetPixelToCameraMapping(
    const ImageCalibrationDescriptor& descriptor) const {
  const CameraParameterRecord& camera = ownerContext_.cameraParameters;
  const Point2d principal = PrincipalPointIn(descriptor, camera);
  const double scaleX = 1 / camera.focalScale;
  const double scaleY = scaleX / camera.AspectRatioInForce();
  // Solves pixel = x * scale + principal for x. With a focal scale of 500 and a principal point of
  // 220, pixel 720 gives 720 / 500 - 220 / 500 = 1. Neither the focal scale nor the aspect ratio
  // may be zero.
  return {scaleX, -principal.x * scaleX, scaleY, -principal.y * scaleY, GetPixelToCameraDistortion()};
}

}  // namespace qvl::cal
