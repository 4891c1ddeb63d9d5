#pragma once

#include <cstdint>

#include "foundation/setting_guard.h"
#include "platform/tasks/tasks.h"

namespace qvl::cal::grid {

// Threads for independent jobs of one search, the caller's own first. What a thread needs for its jobs is
// best made by the caller before a run, since a report made on another thread does not reach it.
class ThreadCrew {
 public:
  // Up to `jobs` threads, within the application's limit.
  explicit ThreadCrew(int64_t jobs) : group_(tasks::Reserve(jobs)) {}

  int64_t threadCount() const { return group_.threadCount(); }

  // Calls job(thread, index) once for each index below `count`; each thread takes the next index in turn. A
  // thread that runs short of memory ends the search, on the caller's thread.
  void Run(int64_t count, tasks::FunctionRef<int64_t, int64_t> job) const;

  // Calls kernel(thread) once on each thread, with the same end for a thread that runs short of memory.
  void RunOnEach(tasks::FunctionRef<int64_t> kernel) const;

 private:
  ApplicationSettingEnableGuard multiProcessing_;  // before the group, which it allows
  tasks::TaskGroup group_;
};

}  // namespace qvl::cal::grid
