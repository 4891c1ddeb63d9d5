// Spreads independent items over the platform's threads. Each thread takes one contiguous block, in thread
// order, and the first blocks take the remainder.
#pragma once

#include <atomic>
#include <cstdint>

#include "numeric/scalar.h"
#include "platform/tasks/tasks.h"
#include "platform/tasks/thresholds.h"

namespace qvl::cal {

// Threads reserved for one run or a series of them, until they are released or the holder is destroyed.
class CTaskGroupHolder {
 public:
  // Asks how many threads `count` items deserve, given that fewer than `minimum` deserve one. Reserves none.
  CTaskGroupHolder(int64_t count, int64_t minimum)
      : suggestedThreadCount_(tasks::SuggestThreadCount(count, minimum)) {}

  // These replace any earlier reservation and return threadCount(). The last two reserve nothing where one
  // thread was suggested, or inside a task.
  int64_t ReserveTaskThreads(int64_t threads);
  int64_t ReserveThreadsFor(int64_t threads);
  int64_t ReserveSuggestedThreads() { return ReserveThreadsFor(suggestedThreadCount_); }

  // The suggested threads, but where that makes more threads than items, one thread an item.
  int64_t ReserveForItems(int64_t count);

  void ReleaseTaskThreads() { group_.Release(); }

  // At least 1: the caller's own thread.
  int64_t threadCount() const { return group_.threadCount(); }

  // Calls kernel(thread index, block) for each thread's share of `count` items, and waits for all of them.
  void Run(int64_t count, tasks::FunctionRef<int64_t, IndexRange> kernel) const;

 private:
  int64_t suggestedThreadCount_;
  tasks::TaskGroup group_;
};

// Calls kernel(block) over `count` points: once, on this thread, unless the list is long for the operation.
void ParallelPointRunner(int64_t count, tasks::PointOperation operation,
                         tasks::FunctionRef<IndexRange> kernel);

// The same for a kernel that returns the number of its points that failed. Returns their sum.
template <typename Kernel>
int64_t CountingPointRunner(int64_t count, tasks::PointOperation operation, const Kernel& kernel) {
  std::atomic<int64_t> failures = 0;
  ParallelPointRunner(count, operation, [&](IndexRange block) { failures += kernel(block); });
  return failures;
}

}  // namespace qvl::cal
