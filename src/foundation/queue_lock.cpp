#include "foundation/queue_lock.h"

#include "platform/os/event.h"

namespace qvl::cal {
namespace {

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kSignalled = ~uintptr_t{0};

void WaitForSlot(SignalSlot& slot) {
  uintptr_t state = slot.load();
  if (state != kEmpty)
    return;
  os::Event event;
  if (slot.compare_exchange_strong(state, reinterpret_cast<uintptr_t>(&event)))
    event.Wait();
}

// Never blocks. The slot's node may be gone as soon as its owner has seen the signal.
void SignalSlotOwner(SignalSlot& slot) {
  uintptr_t state = kEmpty;
  if (!slot.compare_exchange_strong(state, kSignalled))
    reinterpret_cast<os::Event*>(state)->Set();
}

}  // namespace

void AcquireQueueLock(QueueLockNode& node, QueueLock& lock) {
  node.lock = &lock;
  node.next = nullptr;
  node.wakeSlot = kEmpty;
  node.linkSlot = kEmpty;
  QueueLockNode* const predecessor = lock.tail.exchange(&node);
  if (predecessor == nullptr)
    return;
  predecessor->next = &node;
  SignalSlotOwner(predecessor->linkSlot);
  WaitForSlot(node.wakeSlot);
}

void ReleaseQueueLock(QueueLockNode& node) {
  QueueLockNode* last = &node;
  if (node.lock->tail.compare_exchange_strong(last, nullptr))
    return;
  WaitForSlot(node.linkSlot);
  SignalSlotOwner(node.next->wakeSlot);
}

}  // namespace qvl::cal
