#pragma once

#include <condition_variable>
#include <mutex>

namespace qvl::os {

// An auto-reset event. The waiter may destroy it as soon as Wait returns.
class Event {
 public:
  void Set() {
    const std::lock_guard lock(mutex_);
    signalled_ = true;
    changed_.notify_one();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

}  // namespace qvl::os
