/*
 * Checks how threads are shared out and how work is spread over them. The limit is common to the
 * process, so the fixture sets it to four before each test and resets it afterwards.
 */
#include "platform/tasks/tasks.h"

#include <gmock/gmock.h>

#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/application.h"

namespace qvl::tasks {
namespace {

class Tasks : public testing::Test {
 protected:
  Tasks() { QvlSetThreadLimit(4); }
  ~Tasks() override { QvlSetThreadLimit(0); }
};

TEST_F(Tasks, AGroupReallyRunsSideBySideButDoesNotNest) {
  const TaskGroup group = Reserve(9);
  ASSERT_EQ(group.threadCount(), 4);
  // Opens only when four threads have arrived; with fewer running at once the test would hang.
  std::latch everyone(4);
  group.Run([&](int64_t) {
    everyone.arrive_and_wait();
    EXPECT_TRUE(InsideTask());
    EXPECT_EQ(SuggestThreadCount(1000, 2), 1);
  });
  EXPECT_FALSE(InsideTask());
}

TEST_F(Tasks, CallersShareTheLimit) {
  TaskGroup first = Reserve(3);
  // The caller counts as one thread. The first group took two of the three others, which leaves
  // one: 1 + 1 = 2.
  EXPECT_EQ(Reserve(3).threadCount(), 2);
  first.Release();
  EXPECT_EQ(Reserve(3).threadCount(), 3);
  core::SetMultiProcessingEnabled(false);
  EXPECT_EQ(Reserve(3).threadCount(), 1);
  // The switch applies to the calling thread alone, so a new thread still gets three.
  std::jthread([] { EXPECT_EQ(Reserve(3).threadCount(), 3); }).join();
  core::SetMultiProcessingEnabled(true);
}

TEST_F(Tasks, EveryItemIsVisitedOnceWhileSeveralCallersCompete) {
  std::vector<std::jthread> callers;
  for (const int64_t count : {0, 1, 63, 64, 1001}) {
    callers.emplace_back([count] {
      std::vector<int> visits(count);
      for (int round = 0; round < 100; ++round) {
        ParallelFor(count, 16, [&](int64_t begin, int64_t end) {
          // The counters need no lock as long as the ranges handed out do not overlap.
          for (int64_t i = begin; i < end; ++i)
            ++visits[i];
        });
      }
      EXPECT_THAT(visits, testing::Each(100));
    });
  }
}

TEST_F(Tasks, AnExceptionReachesTheCallerAndFreesTheThreads) {
  const auto failing = [](int64_t begin, int64_t) {
    if (begin == 5)
      throw std::runtime_error("kernel");
  };
  EXPECT_THROW(ParallelFor(8, 1, failing), std::runtime_error);
  // A full group of four is possible only if the failed loop gave its threads back.
  EXPECT_EQ(Reserve(4).threadCount(), 4);
}

}  // namespace
}  // namespace qvl::tasks
