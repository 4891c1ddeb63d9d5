/*
 * Hands out jobs through one shared atomic counter, and brings a shortage of memory on another
 * thread back to the caller as a flag.
 */
#include "grid/chessboard/thread_crew.h"

#include <atomic>

#include "foundation/error_report.h"
#include "grid/chessboard/work_image.h"

namespace qvl::cal::grid {

void ThreadCrew::Run(int64_t count, tasks::FunctionRef<int64_t, int64_t> job) const {
  std::atomic<int64_t> next = 0;
  RunOnEach([&](int64_t thread) {
    for (int64_t index = next++; index < count; index = next++)
      job(thread, index);
  });
}

void ThreadCrew::RunOnEach(tasks::FunctionRef<int64_t> kernel) const {
  std::atomic<bool> outOfMemory = false;
  group_.Run([&](int64_t thread) {
    try {
      kernel(thread);
    } catch (const WorkImageUnavailable&) {
      // Thread 0 is the caller's own, so its exception can go straight up, its shortage already
      // reported.
      if (thread == 0)
        throw;
      outOfMemory = true;
    }
  });
  if (outOfMemory) {
    core::ReportError(nullptr, ErrorCode::NotEnoughMemory, u"Not enough host memory to allocate the buffer.");
    throw WorkImageUnavailable();
  }
}

}  // namespace qvl::cal::grid
