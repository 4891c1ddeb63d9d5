/*
 * Passes each notification to the one registered listener, or drops it when there is none.
 */
#include "platform/core/notifications.h"

#include <atomic>

namespace qvl::core {
namespace {

std::atomic<NotificationListener> currentListener = nullptr;

}  // namespace

void Notify(Notification notification, QVL_ID object, int64_t value) {
  // Loaded once, so clearing the listener meanwhile cannot turn this call into one through null.
  if (const NotificationListener listener = currentListener)
    listener(notification, object, value);
}

void SetNotificationListener(NotificationListener listener) { currentListener = listener; }

}  // namespace qvl::core
