// Parallel work on the process's one pool of threads, which start on first need and then stay. Nothing here
// allocates after that.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

#include "platform/tasks/function_ref.h"

namespace qvl::tasks {

// Whether this thread is running a kernel. Work started from there stays on this thread.
QVL_API bool InsideTask();

// How many threads are worth using, the caller's included: 1 below `minimum` items, and from there on as many
// as get half that many each, within the application's limit.
QVL_API int64_t SuggestThreadCount(int64_t items, int64_t minimum);

// Threads set aside for one caller, until the group is released or destroyed.
class QVL_API TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(TaskGroup&& other) noexcept;
  TaskGroup& operator=(TaskGroup&& other) noexcept;
  ~TaskGroup() { Release(); }

  // At least 1, since the caller's own thread always takes part.
  int64_t threadCount() const { return workers_ + 1; }

  // Calls the kernel once with each index below threadCount() and returns when all calls have ended. They run
  // side by side as far as threads are awake, so none may wait for another. The first exception is rethrown.
  void Run(FunctionRef<int64_t> kernel) const;

  void Release();

 private:
  friend TaskGroup Reserve(int64_t threads);

  int64_t workers_ = 0;
};

// A group of up to `threads` threads: fewer when the limit is lower or other callers hold the rest.
QVL_API TaskGroup Reserve(int64_t threads);

// Calls body(begin, end) on blocks of `blockSize` items that cover [0, count); the threads take them in turn.
// On a single thread that is one call for everything.
QVL_API void ParallelFor(int64_t count, int64_t blockSize, FunctionRef<int64_t, int64_t> body);

}  // namespace qvl::tasks
