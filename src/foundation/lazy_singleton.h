#pragma once

#include <atomic>
#include <memory>

#include "foundation/queue_lock.h"
#include "platform/core/application.h"

namespace qvl::cal {

// A process-wide object that is created on first use and released when the application is freed
// (QvlShutdown) or the library is unloaded. A later use creates it again. Define it at namespace scope:
//
//   constinit LazySingleton<RotationFactory> rotationFactory;
template <class T>
class LazySingleton {
 public:
  // May return null; the next use then tries again.
  using Creator = std::unique_ptr<T> (*)();

  constexpr LazySingleton() : LazySingleton([] { return std::make_unique<T>(); }) {}
  constexpr explicit LazySingleton(Creator create) : create_(create) {}
  LazySingleton(const LazySingleton&) = delete;
  LazySingleton& operator=(const LazySingleton&) = delete;

  ~LazySingleton() { Release(); }

  // The object, created if need be; null when it cannot be created.
  T* Ensure() {
    if (T* const object = object_.load(std::memory_order_acquire))
      return object;
    const ScopedQueueLock guard(lock_);
    if (object_ == nullptr) {
      object_ = create_().release();
      if (object_ != nullptr)
        core::AddApplicationFreeHook(&OnApplicationFree, this);
    }
    return object_;
  }

  // The object if it exists.
  T* Peek() const { return object_.load(std::memory_order_acquire); }

  // Nobody may be using the object. It takes no lock: the process may be ending through a fatal error that
  // struck while a thread held it.
  void Release() {
    const std::unique_ptr<T> object(object_.exchange(nullptr));
    if (object)
      core::RemoveApplicationFreeHook(&OnApplicationFree, this);
  }

 private:
  static void OnApplicationFree(void* self) { static_cast<LazySingleton*>(self)->Release(); }

  Creator create_;
  std::atomic<T*> object_ = nullptr;
  QueueLock lock_;
};

}  // namespace qvl::cal
