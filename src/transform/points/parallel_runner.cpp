/*
 * Reserves threads for a number of independent items, gives each thread one block of them and runs
 * a kernel on the blocks; short lists skip the reservation and run directly.
 */
#include "transform/points/parallel_runner.h"

namespace qvl::cal {

int64_t CTaskGroupHolder::ReserveTaskThreads(int64_t threads) {
  ReleaseTaskThreads();  // First, so that the new reservation can have the same threads.
  group_ = tasks::Reserve(threads);
  return threadCount();
}

int64_t CTaskGroupHolder::ReserveThreadsFor(int64_t threads) {
  const bool worthwhile = suggestedThreadCount_ > 1 && threads > 1 && !tasks::InsideTask();
  return ReserveTaskThreads(worthwhile ? threads : 1);
}

int64_t CTaskGroupHolder::ReserveForItems(int64_t count) {
  // Compares the threads granted, not those suggested: if 8 are granted for 3 items, they are
  // released and 3 are asked for.
  if (ReserveSuggestedThreads() > count)
    ReserveThreadsFor(count);
  return threadCount();
}

void CTaskGroupHolder::Run(int64_t count, tasks::FunctionRef<int64_t, IndexRange> kernel) const {
  group_.Run([&](int64_t thread) {
    const IndexRange block = EvenSplit(threadCount(), count, thread);
    // With fewer items than threads some blocks are empty, and the kernel never sees those.
    if (block.length > 0)
      kernel(thread, block);
  });
}

void ParallelPointRunner(int64_t count, tasks::PointOperation operation,
                         tasks::FunctionRef<IndexRange> kernel) {
  const int64_t minimum = tasks::MinimumParallelCount(operation);
  if (count < minimum) {
    kernel({0, count});
    return;
  }
  CTaskGroupHolder holder(count, minimum);
  holder.ReserveForItems(count);
  holder.Run(count, [&](int64_t /*thread*/, IndexRange block) { kernel(block); });
}

}  // namespace qvl::cal
