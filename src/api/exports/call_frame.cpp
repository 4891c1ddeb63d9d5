/*
 * Sends the core the notices that exported functions owe it, choosing the notification from the
 * kind of the id or from whether this is a first use.
 */
#include "api/exports/call_frame.h"

#include <atomic>

#include "platform/core/notifications.h"

namespace qvl::cal {

bool CheckNotDefaultCalibration(core::Call* call, QVL_ID id) {
  return id != Q_DEFAULT_UNIFORM_CALIBRATION ||
         Refuse(call, ErrorCode::InvalidParameter,
                u"Q_DEFAULT_UNIFORM_CALIBRATION cannot be used with this function.");
}

void NotifyContextChanged(QVL_ID id) {
  if (core::GetObjectType(id) == core::ObjectType::CalibrationContext)
    core::Notify(core::Notification::ContextChanged, id);
}

void NotifyCreated(QVL_ID id) {
  if (id != Q_NULL)
    core::Notify(core::Notification::ModuleInUse);
}

void NotifyFirstUse() {
  // Exchange reads and clears the flag in one step, so of several threads only one sends.
  constinit static std::atomic<bool> pending = true;
  if (pending.exchange(false))
    core::Notify(core::Notification::ModuleInUse);
}

}  // namespace qvl::cal
