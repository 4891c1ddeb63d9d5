/*
 * Checks the queue lock and the lazily created singleton built for use by many threads. The lock
 * must exclude and serve in order of arrival; the singleton must be created once, again after a
 * failed attempt or a shutdown, and must not block an exit from its own creator.
 */
#include "foundation/lazy_singleton.h"

#include "foundation/fatal_error.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

namespace qvl::cal {
namespace {

template <class Body>
void OnEightThreads(Body body) {
  // The threads join when the vector is destroyed, so the body has finished on all eight when the
  // function returns.
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(body);
}

TEST(QueueLock, Excludes) {
  QueueLock lock;
  int counter = 0;
  OnEightThreads([&] {
    for (int i = 0; i < 500; ++i) {
      const ScopedQueueLock guard(lock);
      ++counter;
    }
  });
  EXPECT_EQ(counter, 4000);
  EXPECT_EQ(lock.tail, nullptr);
}

TEST(QueueLock, ServesInTheOrderOfAsking) {
  QueueLock lock;
  std::vector<int> served;
  {
    // Declared before the lock is taken, so that on leaving the scope the lock is released first
    // and the threads are joined second. The other way round, the join would wait for threads that
    // wait for the lock.
    std::vector<std::jthread> threads;
    const ScopedQueueLock held(lock);
    for (int i = 0; i < 3; ++i) {
      const QueueLockNode* const last = lock.tail;
      threads.emplace_back([&, i] {
        const ScopedQueueLock guard(lock);
        served.push_back(i);
      });
      // The tail moves once the new thread has queued; only then is the next one started, which
      // fixes the order of asking.
      while (lock.tail == last)
        std::this_thread::yield();
    }
  }
  EXPECT_THAT(served, testing::ElementsAre(0, 1, 2));
}

TEST(LazySingleton, IsCreatedOnceAndAgainAfterAFailureOrAShutdown) {
  static std::atomic<int> attempts;
  attempts = 0;
  // The first attempt yields nothing and the second yields 2. Eight threads that all read 2 prove
  // that only one of them created the value.
  LazySingleton<int> singleton([] { return ++attempts == 1 ? nullptr : std::make_unique<int>(attempts); });
  EXPECT_EQ(singleton.Ensure(), nullptr);
  OnEightThreads([&] { EXPECT_EQ(*singleton.Ensure(), 2); });
  QvlShutdown();
  EXPECT_EQ(singleton.Peek(), nullptr);
  EXPECT_EQ(*singleton.Ensure(), 3);
}

TEST(LazySingletonDeathTest, RunningOutOfMemoryWhileItIsCreatedDoesNotHangTheExit) {
  static LazySingleton<int> singleton([]() -> std::unique_ptr<int> { FatalMemoryError(); });
  EXPECT_EXIT(singleton.Ensure(), testing::ExitedWithCode(1), "Fatal memory error.");
}

}  // namespace
}  // namespace qvl::cal
