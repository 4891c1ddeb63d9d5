#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/tasks/function_ref.h"

namespace qvl::tasks {

// The threads behind the task groups. A caller takes every call of its job that no worker has begun, so a job
// never waits for a thread to wake. The workers never end, and so the pool must never be destroyed.
class ThreadPool {
 public:
  static bool InsideKernel();

  // Sets aside up to `wanted` workers, so that all callers together hold at most `limit`.
  int64_t Reserve(int64_t wanted, int64_t limit);
  void Release(int64_t workers);

  void Run(int64_t calls, FunctionRef<int64_t> kernel);

 private:
  struct Job;

  void StartWorkers(int64_t count);
  [[noreturn]] void Work();
  void RunNextCall(Job& job, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable jobPosted_;
  std::condition_variable jobFinished_;
  Job* openJobs_ = nullptr;  // a list of those with calls not yet begun
  int64_t workers_ = 0;
  int64_t reserved_ = 0;
};

}  // namespace qvl::tasks
