// The parameters of a context that can be set: their values, their defaults and what a change brings about.
#include <array>
#include <cmath>
#include <mutex>

#include "api/operations/context_parameters.h"
#include "api/operations/coordinate_systems.h"
#include "foundation/measure.h"
#include "foundation/registry/settings.h"
#include "numeric/angle.h"
#include "platform/core/calibration_service.h"
#include "platform/os/text.h"

namespace qvl::cal {
namespace {

using enum ParameterResult;

// Exclusive upper limit of the slant. The slant is stored as a tangent, which grows without bound
// towards this angle.
constexpr double kRightAngleDegrees = 90;

// Runs the effect of a control when it changed something.
template <class Effect>
ParameterResult OnChange(ParameterResult result, Effect effect) {
  // Any result but Changed skips the effect. The controls below lean on this: many hand in a local
  // copy and write it back to the context only inside the effect, so an inquiry, a check or a
  // refused value leaves the context as it was.
  if (result == Changed)
    effect();
  return result;
}

ParameterResult ControlSwitch(Switch& field, const ParameterRequest& request, Switch defaultValue) {
  return ControlIntegerParameter(field, request, request.IsOneOf({Q_ENABLE, Q_DISABLE}), defaultValue);
}

// An intrinsic reads as its default until it has been given or fitted.
ParameterResult ControlIntrinsic(CCalibrationContext& context, const ParameterRequest& request, double& field,
                                 CameraValue presence, bool valid = true, double defaultValue = 0) {
  // The request works on a copy, so an inquiry about a value that was never given answers with the
  // default, such as 1 for the focal scale, and does not turn it into a given one.
  double value = context.cameraParameters.Has(presence) ? field : defaultValue;
  return OnChange(ControlDoubleParameter(value, request, valid, defaultValue), [&] {
    // The value and its presence mark go together. Without the mark, the next inquiry would still
    // answer with the default. The descriptor is invalidated last, when both are in place.
    field = value;
    context.cameraParameters.Mark(presence);
    InvalidateContextDescriptor(context, context.descriptor);
  });
}

// Callers give and get degrees while the record keeps the tangent: 45 is stored as about 1 and
// reads back as about 45.
ParameterResult ControlSlant(CCalibrationContext& context, const ParameterRequest& request) {
  CameraParameterRecord& camera = context.cameraParameters;
  double degrees = camera.Has(CameraValue::Slant) ? AtanDegrees(camera.slant) : 0;
  // The default is accepted apart from the range test. Of the given angles, 0 passes and 90 does
  // not, and a NaN fails both comparisons.
  const bool valid = request.IsDefault() || (request.value >= 0 && request.value < kRightAngleDegrees);
  return OnChange(ControlDoubleParameter(degrees, request, valid, 0), [&] {
    camera.slant = std::tan(DegreesToRadians(degrees));
    camera.Mark(CameraValue::Slant);
    InvalidateContextDescriptor(context, context.descriptor);
  });
}

// The principal point counts only while both of its coordinates are given; Q_DEFAULT takes one back. The
// descriptor is refreshed once both are given.
ParameterResult ControlPrincipalPoint(CCalibrationContext& context, const ParameterRequest& request,
                                      double& field, CameraValue presence) {
  CameraParameterRecord& camera = context.cameraParameters;
  // A coordinate that is not given reads as kDefaultValue, whatever number its field still holds
  // from before it was taken back.
  double value = camera.Has(presence) ? field : kDefaultValue;
  return OnChange(ControlDoubleParameter(value, request, true, kDefaultValue), [&] {
    field = value;
    if (request.IsDefault())
      camera.Unmark(presence);
    else
      camera.Mark(presence);
    if (camera.HasPrincipalPoint())
      InvalidateContextDescriptor(context, context.descriptor);
  });
}

// Types that are no intrinsics go to the settings of the model. A model without settings answers
// NotHandled, which lets the next group have the request.
ParameterResult DispatchCamera(const ResolvedCalibration& object, const ParameterRequest& request) {
  CCalibrationContext& context = *object.context;
  CameraParameterRecord& camera = context.cameraParameters;
  const bool positive = request.value > 0;
  using enum CameraValue;
  switch (request.type) {
    case Q_CAMERA_PRINCIPAL_X: return ControlPrincipalPoint(context, request, camera.principalX, PrincipalX);
    case Q_CAMERA_PRINCIPAL_Y: return ControlPrincipalPoint(context, request, camera.principalY, PrincipalY);
    case Q_CAMERA_FOCAL_SCALE:
      return ControlIntrinsic(context, request, camera.focalScale, FocalScale, positive, 1);
    case Q_CAMERA_ASPECT:
      return ControlIntrinsic(context, request, camera.aspectRatio, AspectRatio, positive, 1);
    case Q_CAMERA_SLANT: return ControlSlant(context, request);
    case Q_CAMERA_DISTORTION: return ControlIntrinsic(context, request, camera.distortion, Distortion);
    case Q_CAMERA_SPARE_1: return ControlIntrinsic(context, request, camera.spare1, Spare1);
    case Q_CAMERA_SPARE_2: return ControlIntrinsic(context, request, camera.spare2, Spare2);
    // Both numbers of the pair share one presence mark. Once either has been set, the other is
    // read from its field too and no longer from the default.
    case Q_CAMERA_SPARE_PAIR_1: return ControlIntrinsic(context, request, camera.sparePair1, SparePair);
    case Q_CAMERA_SPARE_PAIR_2: return ControlIntrinsic(context, request, camera.sparePair2, SparePair);
  }
  Model3dSettings* const settings = context.model->GetSettings();
  return settings ? DispatchModel3dSetting(*settings, request) : NotHandled;
}

// The list names only 0, because IsOneOf lets Q_DEFAULT pass by itself.
bool IsZeroOrDefault(const ParameterRequest& request) { return request.IsOneOf({0}); }

// Splits the relative pose into a translation and an angle, lets the request edit the one
// component that it names, and hands the whole placement to AssignRelativeOrigin. The other
// components go back with the values they were read with.
ParameterResult ControlRelativeOrigin(const ResolvedCalibration& object, const ParameterRequest& request) {
  const CCalibrationContext& context = *object.context;
  TranslationAndAngle placement =
      GetPoseTranslationAndAngle(object.DescriptorInUse().Pose(CoordinateSystemValue::Relative));
  // The same function converts the angle here and back again in the effect, so it has to be its
  // own inverse for an angle to read back as it was set.
  double userAngle = ConvertAngleForImage(context, placement.angle);
  // The reference picks the component to edit. Changes to X, Y or Z land in the placement
  // directly, while an angle lands in userAngle and still has to be converted.
  double& field = request.type == Q_RELATIVE_X   ? placement.translation.x
                  : request.type == Q_RELATIVE_Y ? placement.translation.y
                  : request.type == Q_RELATIVE_Z ? placement.translation.z
                                                 : userAngle;
  // X, Y and the angle need a calibrated model. Z needs one that also supports 3D, but 0 and the
  // default are accepted for it in any state.
  const bool valid =
      request.type == Q_RELATIVE_Z
          ? (context.model->calibrated && context.model->Supports3d()) || IsZeroOrDefault(request)
          : context.model->calibrated;
  return OnChange(ControlDoubleParameter(field, request, valid, 0), [&] {
    // Only a request for the angle converts it back. After a change of X, the placement still
    // holds the very angle that was read from the pose, with no rounding from two conversions.
    if (request.type == Q_RELATIVE_ANGLE)
      placement.angle = ConvertAngleForImage(context, userAngle);
    AssignRelativeOrigin(nullptr, object, placement);
  });
}

// The member pointer names the coordinate to edit, so one function serves X, Y and Z.
// SetToolPosition takes a whole position, hence the other two coordinates are read from the pose
// first.
ParameterResult ControlToolPosition(const ResolvedCalibration& object, const ParameterRequest& request,
                                    double Point3d::*coordinate, bool valid = true) {
  Point3d position = GetPoseTranslation(object.DescriptorInUse());
  return OnChange(ControlDoubleParameter(position.*coordinate, request, valid, 0),
                  [&] { SetToolPosition(*object.context, position); });
}

ParameterResult DispatchCoordinateSystems(const ResolvedCalibration& object,
                                          const ParameterRequest& request) {
  CCalibrationContext& context = *object.context;
  switch (request.type) {
    case Q_RELATIVE_X:
    case Q_RELATIVE_Y:
    case Q_RELATIVE_Z:
    case Q_RELATIVE_ANGLE: return ControlRelativeOrigin(object, request);
    case Q_TOOL_POSITION_X: return ControlToolPosition(object, request, &Point3d::x);
    case Q_TOOL_POSITION_Y: return ControlToolPosition(object, request, &Point3d::y);
    // A model without 3D support takes only 0 or the default. Unlike Q_RELATIVE_Z, this does not
    // ask for a calibrated model.
    case Q_TOOL_POSITION_Z:
      return ControlToolPosition(object, request, &Point3d::z,
                                 context.model->Supports3d() || IsZeroOrDefault(request));
    case Q_TOOL_LINK: {
      // A copy is edited, so the context still holds the old setting when SetToolLinkSetting
      // receives the new one.
      Switch link = context.toolLinkSetting;
      return OnChange(ControlSwitch(link, request, Switch::Enabled),
                      [&] { SetToolLinkSetting(context, link); });
    }
    // The default is no constant: it is read from a setting at the time of the request, so
    // Q_DEFAULT can give another result once that setting has changed.
    case Q_RELATIVE_ANGLE_CCW:
      return ControlSwitch(context.relativeAngleCcw, request,
                           static_cast<Switch>(ReadRelativeAngleSetting()));
    // A change reaches later records only. BeginCalibrationRun copies this system into the record
    // that it creates, and the existing ones keep theirs.
    case Q_WORLD_POINT_SYSTEM:
      return ControlIntegerParameter(
          context.worldPointSystem, request,
          request.IsOneOf({Q_ABSOLUTE_COORDINATE_SYSTEM, Q_RELATIVE_COORDINATE_SYSTEM}),
          CoordinateSystemValue::Absolute);
    case Q_COORDINATE_SYSTEM_TARGET:
      // IsOneOf would let Q_DEFAULT pass, so it is ruled out by hand: this control takes nothing
      // but the four named targets.
      return ControlIntegerParameter(
          context.coordinateSystemTargetSetting, request,
          !request.IsDefault() &&
              request.IsOneOf({Q_TARGET_CONTEXT, Q_TARGET_LAST_RECORD, Q_TARGET_LAST_CALIBRATION_RECORD,
                               Q_TARGET_LAST_DISPLACEMENT_RECORD}),
          CoordinateSystemTargetSetting::Context);
    default: return NotHandled;
  }
}

ParameterResult DispatchImage(const ResolvedCalibration& object, const ParameterRequest& request) {
  // The descriptor in use may be that of an image. The change is then announced to the calibration
  // service as well, which a request on the context alone does not need.
  ImageCalibrationDescriptor& descriptor = object.DescriptorInUse();
  const auto offset = [&](int64_t& field) {
    // A region's offsets are added to its image's, which must not overflow, and converted as doubles.
    const bool exact = std::abs(request.value) <= kLargestExactInteger;
    return OnChange(ControlIntegerParameter<int64_t>(field, request, exact, 0), [&] {
      // The transform is updated before the move is announced, so that whoever reacts to the
      // notification finds the offsets and the transform in agreement.
      UpdateDescriptorTransform(descriptor);
      if (object.IsImage())
        core::NotifyDescriptorMoved(object.objectId, nullptr);
    });
  };
  // Takes any value. No transform is updated after a change, so an image's notification is the
  // whole effect.
  const auto depth = [&](double& field, double defaultValue) {
    return OnChange(ControlDoubleParameter(field, request, true, defaultValue), [&] {
      if (object.IsImage())
        core::NotifyDescriptorChanged(object.objectId);
    });
  };
  switch (request.type) {
    case Q_IMAGE_OFFSET_X: return offset(descriptor.imageOffsetX);
    case Q_IMAGE_OFFSET_Y: return offset(descriptor.imageOffsetY);
    // The default is kNotSet and not 0, so a reference height of 0 remains a value that can be
    // given. The extra value makes no such distinction.
    case Q_Z_REFERENCE: return depth(descriptor.zReference, kNotSet);
    case Q_EXTRA_VALUE: return depth(descriptor.extraValue, 0);
    default: return NotHandled;
  }
}

// Each of these waits for a correction that is under way.
ParameterResult DispatchCorrection(const ResolvedCalibration& object, const ParameterRequest& request) {
  CCalibrationContext& context = *object.context;
  WarpMapCache& cache = context.warpMapCache;
  const auto setting = [&](auto field, auto set, std::initializer_list<int64_t> choices, auto defaultValue) {
    // The lock is taken before the field is read and held until the setter returns, so other
    // threads that take it see the old setting or the new one with its effect, and nothing
    // between. The setter therefore runs with the lock already held.
    const std::lock_guard guard(cache.lock);
    // The setter gets the new value as its argument while the field still holds the old one.
    // Writing the field directly would bypass what the setter does besides storing it.
    auto value = cache.*field;
    return OnChange(ControlIntegerParameter(value, request, request.IsOneOf(choices), defaultValue),
                    [&] { (cache.*set)(value); });
  };
  // These fields belong to the context and not to the cache, but the warp maps depend on them.
  // They are therefore edited under the cache's lock, and a change invalidates the cache.
  const auto geometry = [&](double& field, bool valid, double defaultValue) {
    const std::lock_guard guard(cache.lock);
    return OnChange(ControlDoubleParameter(field, request, valid, defaultValue), [&] { cache.Invalidate(); });
  };
  switch (request.type) {
    case Q_CORRECTION_MODE:
      return setting(&WarpMapCache::mode, &WarpMapCache::SetMode, {Q_FIT_INSIDE, Q_FIT_WHOLE, Q_USER_DEFINED},
                     CorrectionMode::FitWhole);
    case Q_KEEP_WARP_MAPS:
      return setting(&WarpMapCache::enable, &WarpMapCache::SetEnable, {Q_ENABLE, Q_DISABLE}, Switch::Enabled);
    case Q_WARP_MAP_FORMAT:
      return setting(&WarpMapCache::mapFormat, &WarpMapCache::SetWarpMapFormat,
                     {Q_MAPS_32_BIT, Q_MAPS_16_BIT}, WarpMapFormat::Bits32);
    case Q_USER_OFFSET_X: return geometry(context.userOffset.x, true, 0);
    case Q_USER_OFFSET_Y: return geometry(context.userOffset.y, true, 0);
    // Only 0 is refused, as it would collapse the axis to a single point. A negative scale such as
    // -2 is accepted.
    case Q_USER_SCALE_X: return geometry(context.userScale.x, request.value != 0, 1);
    case Q_USER_SCALE_Y: return geometry(context.userScale.y, request.value != 0, 1);
    default: return NotHandled;
  }
}

ParameterResult DispatchGridDetection(const ResolvedCalibration& object, const ParameterRequest& request) {
  // The defaults are the initial values of a newly made settings object, so the choices below need
  // no second list of them that could fall out of step.
  constexpr GridDetectionSettings kDefaults;
  GridDetectionSettings& grid = object.context->gridSettings;
  const auto choice = [&](auto field, std::initializer_list<int64_t> choices) {
    return ControlIntegerParameter(grid.*field, request, request.IsOneOf(choices), kDefaults.*field);
  };
  switch (request.type) {
    case Q_GRID_DOT_POLARITY: return choice(&GridDetectionSettings::polarity, {Q_BRIGHT_DOTS, Q_DARK_DOTS});
    case Q_GRID_PARTIAL: return choice(&GridDetectionSettings::partial, {Q_ENABLE, Q_DISABLE});
    case Q_GRID_FIDUCIAL: return choice(&GridDetectionSettings::fiducial, {Q_NONE, Q_CODE_FIDUCIAL});
    case Q_GRID_SHAPE: return choice(&GridDetectionSettings::shape, {Q_RECTANGLE, Q_FREE_SHAPE});
    // A hint may be any number. Its default is kNoHint, so Q_DEFAULT withdraws a hint that was
    // given before.
    case Q_GRID_HINT_PIXEL_X: return ControlDoubleParameter(grid.hintPixelX, request, true, kNoHint);
    case Q_GRID_HINT_PIXEL_Y: return ControlDoubleParameter(grid.hintPixelY, request, true, kNoHint);
    case Q_GRID_HINT_ANGLE_X: {
      // The context offers this angle through a pair of functions and not as a plain field, so the
      // request edits a local value in degrees, which is handed back only on a change.
      double degrees = GetContextAngleDegrees(*object.context);
      return OnChange(ControlDoubleParameter(degrees, request, true, kNoHint),
                      [&] { SetContextAngleDegrees(*object.context, degrees); });
    }
    default: return NotHandled;
  }
}

// The value of a control is the address of the text.
ParameterResult ControlName(CCalibrationContext& context, const ParameterRequest& request) {
  // The narrow form of the request is the same type with Q_NARROW_TEXT added, so this bit alone
  // tells how the text behind the pointer is encoded.
  const bool narrow = (request.type & Q_NARROW_TEXT) != 0;
  // The name is copied out before a new one can be assigned, so a request that wants an answer and
  // sets a name gets the old one.
  if (request.WantsAnswer() && request.text) {
    if (narrow)
      CopyContextNameNarrow(context, static_cast<char*>(request.text));
    else
      CopyContextNameWide(context, static_cast<char16_t*>(request.text));
  }
  if (!request.IsControl())
    return Done;
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
  // upper limit protects the cast below: beyond it a double no longer holds every integer, and the
  // address could come out as a different one.
  if (!(request.value >= 0 && request.value <= kLargestExactInteger))
    return InvalidValue;

  // Q_DEFAULT becomes a null text, which clears the name. Any other value is used as the address
  // itself. No length comes with it, so the text must be terminated and stay readable during the
  // call.
  const uintptr_t address = request.IsDefault() ? 0 : static_cast<uintptr_t>(request.value);
  const void* const text = reinterpret_cast<const void*>(address);
  // Or it would become the empty name.
  if (narrow && text && !os::FromUtf8(static_cast<const char*>(text)))
    return InvalidValue;
  // A check ends here, after the tests and before the name is touched, so it gives the same
  // verdict as a real setting would.
  if (request.mode != ParameterMode::Set)
    return Done;
  if (narrow && text == nullptr)
    context.name.ClearString();  // as a null wide text does
  else if (narrow)
    context.name.AssignNarrowString(static_cast<const char*>(text));
  else
    context.name.AssignWideString(static_cast<const char16_t*>(text));
  // There is no comparison with the old name, so setting the same name again also counts as a
  // change.
  return Changed;
}

// Empties the table in use, which is that of the displacements after a displacement run; the other
// table is left alone. The warp maps, the error figures and the model's state rest on the records,
// so they are dropped in the same step.
void ClearRecords(CCalibrationContext& context) {
  context.activeRecords->clear();
  context.warpMapCache.Invalidate();
  context.errorValidityFlags = 0;
  context.model->Reset();
}

ParameterResult DispatchBookkeeping(const ResolvedCalibration& object, const ParameterRequest& request) {
  constexpr StoredSettings kDefaults;
  CCalibrationContext& context = *object.context;
  // These settings are validated and kept, but a change has no further effect here.
  const auto stored = [&](auto field, std::initializer_list<int64_t> choices) {
    return ControlIntegerParameter(context.storedSettings.*field, request, request.IsOneOf(choices),
                                   kDefaults.*field);
  };
  switch (request.type) {
    case Q_STORED_CHOICE_1: return stored(&StoredSettings::choice1, {Q_CHOICE_A, Q_CHOICE_B});
    case Q_STORED_CHOICE_2: return stored(&StoredSettings::choice2, {Q_CHOICE_A, Q_CHOICE_B});
    case Q_STORED_SWITCH_1: return stored(&StoredSettings::switch1, {0, 1});
    case Q_STORED_SWITCH_2: return stored(&StoredSettings::switch2, {0, 1});
    case Q_CONTEXT_NAME:
    case Q_CONTEXT_NAME + Q_NARROW_TEXT: return ControlName(context, request);
    // Done without a look at the value. NotHandled would send the request on and have it end as an
    // unknown type.
    case Q_IGNORED_SETTING: return Done;
    case Q_CLEAR_RECORDS:
      // A check of this control succeeds without clearing anything.
      if (request.mode == ParameterMode::Set)
        ClearRecords(context);
      return Done;
    default: return NotHandled;
  }
}

}  // namespace

// The groups are tried in this order, and NotHandled passes a request on: Q_CONTEXT_NAME goes
// through five groups before the sixth takes it. A group must therefore not change anything before
// it knows the type as its own.
ParameterResult DispatchContextControl(const ResolvedCalibration& object, const ParameterRequest& request) {
  constexpr std::array kGroups = {DispatchCamera,     DispatchCoordinateSystems, DispatchImage,
                                  DispatchCorrection, DispatchGridDetection,     DispatchBookkeeping};
  return DispatchInTurn(kGroups, object, request);
}

}  // namespace qvl::cal
