// What a module tells the core about its objects, for whoever must follow them (a display, a debugger).
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

namespace qvl::core {

enum class Notification {
  ModuleInUse,         // an object was created, or the default calibration was used for the first time
  ObjectFreed,         // after the fact, and so without an ID
  ContextAboutToGo,    // a context is about to be freed
  ContextChanged,      // a call that may have changed the context has ended
  CalibrationChanged,  // the context converts points differently now
  StatusChanged,       // the value is the new calibration status
};

QVL_API void Notify(Notification notification, QVL_ID object = Q_NULL, int64_t value = 0);

// There is one listener, or none. It runs on the thread that notifies.
using NotificationListener = void (*)(Notification notification, QVL_ID object, int64_t value);
QVL_API void SetNotificationListener(NotificationListener listener);

}  // namespace qvl::core
