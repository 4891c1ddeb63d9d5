/*
 * Decides whether a parameter may be inquired or set on a given object, and reports the reason
 * when it may not. ValidateParameter is the entry: fixturing offsets and types that describe the
 * object are settled early, and the rest pass a chain of checks that ends by asking the context
 * itself. Each check in the chain relies on those before it, above all on the object having a
 * context. Control and inquiry share the path and differ in messages and in what is read-only.
 */
#include "api/exports/parameter_checks.h"

#include <algorithm>
#include <initializer_list>

#include "api/context/fixturing_offset.h"
#include "api/operations/context_parameters.h"
#include "foundation/measure.h"

namespace qvl::cal {
namespace {

// What a type applies to.
enum class Scope {
  Contexts,
  AnyObject,
  Images,
  ConstantPixelSizeImages,
  Placement,  // any object, but only a context's can be set
};

// Any type not listed counts as a context's own and is refused for images, so a type that images
// can answer must be added here.
Scope ScopeOf(int64_t type) {
  switch (type) {
    case Q_AXES_FLIPPED:
    case Q_UNITS_PER_PIXEL_X:
    case Q_UNITS_PER_PIXEL_Y:
    case Q_Y_AXIS_SENSE: return Scope::AnyObject;
    case Q_IMAGE_OFFSET_X:
    case Q_IMAGE_OFFSET_Y: return Scope::Images;
    case Q_Z_REFERENCE:
    case Q_EXTRA_VALUE:
    case Q_PLANAR_ANGLE:
    case Q_PLANAR_TRANSFORM:
    case Q_INVERSE_PLANAR_TRANSFORM:
    case Q_WORLD_OFFSET_X:
    case Q_WORLD_OFFSET_Y: return Scope::ConstantPixelSizeImages;
    case Q_RELATIVE_X:
    case Q_RELATIVE_Y:
    case Q_RELATIVE_Z:
    case Q_RELATIVE_ANGLE:
    case Q_TOOL_POSITION_X:
    case Q_TOOL_POSITION_Y:
    case Q_TOOL_POSITION_Z: return Scope::Placement;
    default: return Scope::Contexts;
  }
}

bool IsAmong(int64_t type, std::initializer_list<int64_t> types) {
  return std::ranges::find(types, type) != types.end();
}

bool RefuseType(core::Call* call, const ParameterRequest& request) {
  return RefuseParameter(call, request.IsControl() ? u"Invalid control type." : u"Invalid inquire type.");
}

bool RefuseControlValue(core::Call* call) { return RefuseParameter(call, u"Invalid control value."); }

bool RefuseReadOnly(core::Call* call) { return RefuseParameter(call, u"Read only value."); }

// Tests the kind of object only; whether the type exists and the value fits is left to
// CheckWithContext. An unknown type asked of an image is therefore refused for its scope, not as
// an invalid type.
bool CheckScope(core::Call* call, const ResolvedCalibration& object, const ParameterRequest& request) {
  switch (ScopeOf(request.type)) {
    case Scope::AnyObject: break;
    case Scope::Contexts:
      return object.IsContext() ||
             RefuseParameter(call, u"The parameter given works with calibration IDs, not an image ID.");
    case Scope::Images:
      return !object.IsContext() ||
             RefuseParameter(call, u"The parameter given works with image IDs, not a calibration ID.");
    case Scope::ConstantPixelSizeImages:
      return (object.descriptor && object.descriptor->constantPixelSize) ||
             RefuseParameter(
                 call,
                 u"The parameter given works only with images that have a constant pixel size, such "
                 u"as after calling QcalTransformImage().");
    // An image may be asked for its placement, but setting it there is refused as read-only.
    case Scope::Placement: return object.IsContext() || !request.IsControl() || RefuseReadOnly(call);
  }
  return true;
}

// The records that are being accumulated must all be taken with the same camera, and with a tool that moves
// as the robot reports it.
bool CheckAllowedWhileAccumulating(core::Call* call, const ResolvedCalibration& object, int64_t type) {
  // Reads through the context, so CheckHasCalibration must have passed.
  if (object.context->accumulateState != AccumulateState::Accumulating)
    return true;
  if (IsAmong(type, {Q_CAMERA_PRINCIPAL_X, Q_CAMERA_PRINCIPAL_Y, Q_CAMERA_ASPECT, Q_TOOL_LINK,
                     Q_WORLD_POINT_SYSTEM}))
    return RefuseParameter(call,
                           u"The specified parameters cannot be changed when calibrating with Q_ACCUMULATE.");
  // Concerns contexts only. Setting a tool position on an image passes here and is refused by
  // CheckScope as read-only.
  if (object.IsContext() && IsAmong(type, {Q_TOOL_POSITION_X, Q_TOOL_POSITION_Y, Q_TOOL_POSITION_Z}))
    return RefuseToolMoveWhileAccumulating(call);
  return true;
}

// Sends the request to the context and turns its result into a message. A result not named here
// fails without a message from this function.
bool CheckWithContext(core::Call* call, const ResolvedCalibration& object, const ParameterRequest& request) {
  switch (RouteContextParameter(object, request)) {
    case ParameterResult::Done: return true;
    case ParameterResult::NotHandled: return RefuseType(call, request);
    case ParameterResult::InvalidValue: return RefuseControlValue(call);
    case ParameterResult::ReadOnly: return RefuseReadOnly(call);
    default: return false;
  }
}

}  // namespace

// These are the types that DescribeObject answers for QcalInquire. The two lists must agree: a
// type missing here would need a calibration to pass validation, though its answer needs none.
bool DescribesObject(int64_t type) {
  return IsAmong(type, {Q_OWNING_CALIBRATION, Q_HAS_UPRIGHT_SQUARE_PIXELS, Q_MODEL_MODE, Q_MODEL_KIND,
                        Q_HAS_CONSTANT_PIXEL_SIZE, Q_HAS_Z_REFERENCE});
}

bool ValidateParameter(core::Call* call, const ResolvedCalibration& object, const ParameterRequest& request) {
  // An offset has its own set of parameters and no calibration, so it never enters the chain
  // below.
  if (object.objectType == core::ObjectType::FixturingOffset)
    return (IsFixturingOffsetParameter(request.type) || RefuseType(call, request)) &&
           (IsMeasure(request.value) || RefuseControlValue(call));
  // Returns before the check for a calibration, so an uncalibrated object can be asked what it is.
  // Such types follow from the object and cannot be set.
  if (DescribesObject(request.type))
    return !request.IsControl() || RefuseReadOnly(call);
  // The order matters: the first check guarantees the context that the later ones read, and the
  // context is asked only once the type is known to suit the object. The accumulation rules bind
  // controls alone, so the same parameters can still be inquired meanwhile.
  return CheckHasCalibration(call, object) && CheckNotDeprecated(call, request.type) &&
         (!request.IsControl() || CheckAllowedWhileAccumulating(call, object, request.type)) &&
         CheckScope(call, object, request) && CheckWithContext(call, object, request);
}

bool CheckHasCalibration(core::Call* call, const ResolvedCalibration& object) {
  return object.context || RefuseParameter(call, u"No calibration associated to the object.");
}

// Refuses controls and inquiries alike. InquireCall calls it again when it runs, so these types
// are never passed on to the context there.
bool CheckNotDeprecated(core::Call* call, int64_t type) {
  return !IsAmong(type, {Q_CAMERA_POSITION_X, Q_CAMERA_POSITION_Y, Q_CAMERA_POSITION_Z}) ||
         RefuseParameter(
             call,
             u"Q_CAMERA_POSITION_[X-Z] are now deprecated, and must be replaced by Q_TOOL_POSITION_[X-Z].");
}

}  // namespace qvl::cal
