// What the exports that take a context, or an object with a calibration, have in common.
#pragma once

#include <algorithm>
#include <string_view>

#include "api/context/types.h"
#include "api/exports/call_frame.h"
#include "platform/core/notifications.h"

namespace qvl::cal {

// The objects that a calibration can be attached to, and those that can stand for one.
inline constexpr ObjectKinds kCalibrationCarriers = ObjectKinds::Image | ObjectKinds::CalibratedResult;
inline constexpr ObjectKinds kCalibratedObjects = ObjectKinds::Context | kCalibrationCarriers;

inline bool RefuseParameter(core::Call* call, std::u16string_view message) {
  return Refuse(call, ErrorCode::InvalidParameter, message);
}

inline bool CheckInput(core::Call* call, bool valid) {
  return valid || RefuseParameter(call, u"Invalid input data.");
}

inline bool RefuseMissingCalibration(core::Call* call) {
  return Refuse(call, ErrorCode::ParameterError, u"No calibration associated to the object.");
}

inline bool RefuseToolMoveWhileAccumulating(core::Call* call) {
  return RefuseParameter(call,
                         u"While calibrating, the Q_TOOL_COORDINATE_SYSTEM must be moved using "
                         u"Q_ROBOT_BASE_COORDINATE_SYSTEM as reference.");
}

inline bool RefuseZCoordinate(core::Call* call) {
  return RefuseParameter(
      call,
      u"If the calibration context does not support 3D (as with Q_LINEAR_INTERPOLATION), Z "
      u"coordinate must be set to Q_NULL.");
}

inline bool CheckSystemIsHost(core::Call* call, QVL_ID system) {
  return core::IsHostSystem(system) ||
         RefuseParameter(call, u"Operation is not supported on the requested system.");
}

// The core's test of a call's IDs, for a function that cannot do without it while checking is off.
template <class Arguments>
bool CheckObjects(core::Call* call, const Arguments& arguments) {
  return std::ranges::all_of(arguments.Objects(), [&](const core::ObjectParameter& parameter) {
    return core::CheckObjectParameter(call, Arguments::kFunction.name, parameter);
  });
}

// Tells the core that a context or a fixturing offset has changed; other objects are the core's own.
inline void AnnounceChange(QVL_ID id) {
  if (Includes(ObjectKinds::Context | ObjectKinds::FixturingOffset, KindOfObject(id)))
    core::Notify(core::Notification::CalibrationChanged, id);
}

// The same after a context was calibrated anew.
inline void AnnounceCalibration(QVL_ID id, CalibrationStatus before, CalibrationStatus after) {
  AnnounceChange(id);
  if (after != before)
    core::Notify(core::Notification::StatusChanged, id, static_cast<int64_t>(after));
}

}  // namespace qvl::cal
