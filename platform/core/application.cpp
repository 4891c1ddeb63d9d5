/*
 * Keeps the settings of the whole process in atomics, one switch for each thread, and a locked
 * list of hooks. Each setting stands alone, so reading or changing it takes no lock. QvlShutdown
 * empties the hook list from its end.
 */
#include "platform/core/application.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/process_wide.h"

namespace qvl::core {
namespace {

std::atomic<bool> parameterChecking = true;
std::atomic<int64_t> threadLimit = 0;
std::atomic<TiffReader> tiffReader = TiffReader::LibTiff;
thread_local bool multiProcessing = true;

struct Hook {
  ApplicationFreeHook function;
  void* data;

  friend bool operator==(const Hook&, const Hook&) = default;
};

class HookList {
 public:
  void Add(Hook hook) {
    const std::lock_guard lock(mutex_);
    hooks_.push_back(hook);
  }

  // Erases each equal pair of function and data, so a hook that was added twice is gone after one
  // call.
  void Remove(Hook hook) {
    const std::lock_guard lock(mutex_);
    std::erase(hooks_, hook);
  }

  // The lock is released on return, before the caller runs the hook. A hook can therefore add or
  // remove hooks itself without waiting on a mutex that its own thread holds.
  std::optional<Hook> TakeLatest() {
    const std::lock_guard lock(mutex_);
    if (hooks_.empty())
      return std::nullopt;
    const Hook hook = hooks_.back();
    hooks_.pop_back();
    return hook;
  }

 private:
  std::mutex mutex_;
  std::vector<Hook> hooks_;
};

}  // namespace

bool IsParameterCheckingEnabled() { return parameterChecking; }

int64_t ThreadLimit() { return threadLimit; }

bool IsMultiProcessingEnabled() { return multiProcessing; }
void SetMultiProcessingEnabled(bool enabled) { multiProcessing = enabled; }

TiffReader SelectedTiffReader() { return tiffReader; }
void SelectTiffReader(TiffReader reader) { tiffReader = reader; }

void AddApplicationFreeHook(ApplicationFreeHook hook, void* data) {
  ProcessWide<HookList>().Add({hook, data});
}

void RemoveApplicationFreeHook(ApplicationFreeHook hook, void* data) {
  ProcessWide<HookList>().Remove({hook, data});
}

}  // namespace qvl::core

using namespace qvl::core;

void QvlSetParameterChecking(int enabled) { parameterChecking = enabled != 0; }

void QvlSetThreadLimit(int64_t threads) {
  RunPublicCall([&] {
    // Zero passes this test, and a refused value leaves the earlier limit in force.
    if (threads < 0)
      return ReportError(nullptr, ErrorCode::InvalidParameter, u"The thread limit cannot be negative.");
    threadLimit = threads;
  });
}

void QvlShutdown() {
  RunPublicCall([] {
    // The list is asked again after each hook, so one that a running hook adds is run next.
    while (const std::optional<Hook> hook = ProcessWide<HookList>().TakeLatest())
      hook->function(hook->data);
  });
}
