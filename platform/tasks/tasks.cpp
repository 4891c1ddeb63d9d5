/*
 * Decides how many threads some work may use and spreads it over the process's pool. Reserve
 * obtains workers for a TaskGroup, Run calls a kernel once per thread of the group, and destroying
 * the group returns the workers. Inside a kernel the allowance is 1, so a nested Reserve gets no
 * workers.
 */
#include "platform/tasks/tasks.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/core/application.h"
#include "platform/core/process_wide.h"
#include "platform/core/processor.h"
#include "platform/tasks/thread_pool.h"

namespace qvl::tasks {
namespace {

// A limit above the number of cores is honoured, but not without end.
constexpr int64_t kMostThreads = 256;

ThreadPool& Pool() { return core::ProcessWide<ThreadPool>(); }

int64_t ThreadsAllowed() {
  if (InsideTask() || !core::IsMultiProcessingEnabled())
    return 1;
  const int64_t limit = core::ThreadLimit();
  return std::min(limit > 0 ? limit : core::GetProcessorInformation().cores, kMostThreads);
}

}  // namespace

bool InsideTask() { return ThreadPool::InsideKernel(); }

int64_t SuggestThreadCount(int64_t items, int64_t minimum) {
  if (items < minimum)
    return 1;
  // With a minimum of 1000, 2600 items suggest 5 threads before the clamp. The inner max avoids
  // dividing by zero.
  return std::clamp<int64_t>(items / std::max<int64_t>(minimum / 2, 1), 1, ThreadsAllowed());
}

TaskGroup::TaskGroup(TaskGroup&& other) noexcept : workers_(std::exchange(other.workers_, 0)) {}

TaskGroup& TaskGroup::operator=(TaskGroup&& other) noexcept {
  // The old workers pass to `other`, whose destructor releases them.
  std::swap(workers_, other.workers_);
  return *this;
}

void TaskGroup::Run(FunctionRef<int64_t> kernel) const {
  if (workers_ == 0)
    kernel(0);
  else
    Pool().Run(threadCount(), kernel);
}

void TaskGroup::Release() {
  if (workers_ > 0)
    Pool().Release(std::exchange(workers_, 0));
}

TaskGroup Reserve(int64_t threads) {
  TaskGroup group;
  // The pool counts workers without the caller, hence one less on both sides.
  if (const int64_t allowed = ThreadsAllowed(); threads > 1 && allowed > 1)
    group.workers_ = Pool().Reserve(threads - 1, allowed - 1);
  return group;
}

void ParallelFor(int64_t count, int64_t blockSize, FunctionRef<int64_t, int64_t> body) {
  if (count < 1)
    return;
  blockSize = std::clamp<int64_t>(blockSize, 1, count);
  // Rounds up: 10 items in blocks of 4 need at most 3 threads.
  const TaskGroup group = Reserve((count - 1) / blockSize + 1);
  if (group.threadCount() == 1)
    return body(0, count);
  std::atomic<int64_t> next = 0;
  group.Run([&](int64_t) {
    // fetch_add gives out each start once, here 0, 4 and 8, so faster threads simply take more
    // blocks.
    for (int64_t begin = next.fetch_add(blockSize); begin < count; begin = next.fetch_add(blockSize))
      body(begin, std::min(begin + blockSize, count));
  });
}

}  // namespace qvl::tasks
