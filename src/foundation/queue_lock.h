#pragma once

#include <atomic>
#include <cstdint>

namespace qvl::cal {

struct QueueLockNode;

// A fair lock of one word that needs neither construction nor destruction, for guarding process-wide state.
// Waiters queue up on nodes of their own stacks (Mellor-Crummey and Scott), and one that must block creates
// an event just for that wait. It is not recursive.
struct QueueLock {
  std::atomic<QueueLockNode*> tail = nullptr;  // the last thread to have asked; null when the lock is free
};

// A one-time signal: empty, signalled, or the address of the event on which its owner waits.
using SignalSlot = std::atomic<uintptr_t>;

struct QueueLockNode {
  QueueLockNode* next = nullptr;  // readable once linkSlot is signalled
  QueueLock* lock = nullptr;
  SignalSlot wakeSlot = 0;  // the predecessor has handed the lock over
  SignalSlot linkSlot = 0;  // the successor has written `next`
};

// The node must stay in place until it is released.
void AcquireQueueLock(QueueLockNode& node, QueueLock& lock);
void ReleaseQueueLock(QueueLockNode& node);

class ScopedQueueLock {
 public:
  explicit ScopedQueueLock(QueueLock& lock) { AcquireQueueLock(node_, lock); }
  ~ScopedQueueLock() { ReleaseQueueLock(node_); }
  ScopedQueueLock(const ScopedQueueLock&) = delete;
  ScopedQueueLock& operator=(const ScopedQueueLock&) = delete;

 private:
  QueueLockNode node_;
};

}  // namespace qvl::cal
