/*
 * Runs a job as a number of kernel calls shared between the posting thread and detached workers.
 * Run links the job into the open list, wakes workers, takes calls itself and waits for the last
 * to end. One mutex guards the list and the counters, and is released while a kernel runs.
 * Reserving only adjusts a count: it ties no thread to a job, and workers serve whichever job
 * heads the list.
 */
#include "platform/tasks/thread_pool.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace qvl::tasks {
namespace {

thread_local bool insideKernel = false;

// An exception leaving a worker's thread would terminate the process, so it is carried back as a
// value. Restoring the previous flag, rather than clearing it, keeps nested calls marked as
// inside.
std::exception_ptr CallKernel(FunctionRef<int64_t> kernel, int64_t index) noexcept {
  const bool wasInside = std::exchange(insideKernel, true);
  std::exception_ptr failure;
  try {
    kernel(index);
  } catch (...) {
    failure = std::current_exception();
  }
  insideKernel = wasInside;
  return failure;
}

// A thread inherits its creator's mask. The application's signals are for the application's threads.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    // Linux kills the process without calling its handler if a thread raises one of these faults
    // while it is blocked.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
      sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

}  // namespace

// Lives on its caller's stack, and is only touched under the pool's lock.
struct ThreadPool::Job {
  FunctionRef<int64_t> kernel;
  int64_t calls;
  Job* next;
  int64_t begun = 0;
  int64_t ended = 0;
  std::exception_ptr failure;
};

bool ThreadPool::InsideKernel() { return insideKernel; }

int64_t ThreadPool::Reserve(int64_t wanted, int64_t limit) {
  const std::lock_guard lock(mutex_);
  const int64_t total = std::min(reserved_ + wanted, limit);
  if (total > workers_)
    StartWorkers(total - workers_);
  // With 3 reserved, 4 wanted and a limit of 5, 2 are granted. The max matters when the limit has
  // dropped below what is already reserved.
  const int64_t granted = std::max<int64_t>(std::min(total, workers_) - reserved_, 0);
  reserved_ += granted;
  return granted;
}

void ThreadPool::Release(int64_t workers) {
  const std::lock_guard lock(mutex_);
  reserved_ -= workers;
}

void ThreadPool::Run(int64_t calls, FunctionRef<int64_t> kernel) {
  std::unique_lock lock(mutex_);
  Job job{kernel, calls, openJobs_};
  openJobs_ = &job;
  for (int64_t i = 1; i < calls; ++i)
    jobPosted_.notify_one();
  while (job.begun < calls)
    RunNextCall(job, lock);
  // Workers may still be using the job on this stack, so even a failed job must end completely
  // before Run returns.
  jobFinished_.wait(lock, [&] { return job.ended == calls; });
  if (job.failure)
    std::rethrow_exception(job.failure);
}

void ThreadPool::StartWorkers(int64_t count) {
  const SignalsBlocked blocked;
  try {
    // workers_ rises only after a thread has started, so a failed start is not counted.
    for (; count > 0; --count, ++workers_)
      std::thread([this] { Work(); }).detach();
  } catch (const std::system_error&) {
    // The system has no more threads to give; the work is done by those that there are.
  }
}

void ThreadPool::Work() {
  pthread_setname_np(pthread_self(), "qvl-worker");
  std::unique_lock lock(mutex_);
  for (;;) {
    jobPosted_.wait(lock, [this] { return openJobs_ != nullptr; });
    RunNextCall(*openJobs_, lock);
  }
}

void ThreadPool::RunNextCall(Job& job, std::unique_lock<std::mutex>& lock) {
  const int64_t index = job.begun++;
  // The job leaves the list when its last call begins, so that no worker finds a job with nothing
  // left to take.
  if (job.begun == job.calls) {
    Job** link = &openJobs_;
    while (*link != &job)
      link = &(*link)->next;
    *link = job.next;
  }
  lock.unlock();
  std::exception_ptr failure = CallKernel(job.kernel, index);
  lock.lock();
  // Only the first failure is kept, and the remaining calls still run.
  if (!job.failure)
    job.failure = std::move(failure);
  // Callers of different jobs wait on this one condition, so all are woken to check their own.
  if (++job.ended == job.calls)
    jobFinished_.notify_all();
}

}  // namespace qvl::tasks
