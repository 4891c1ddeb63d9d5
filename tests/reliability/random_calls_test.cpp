// Every export, in random sequences and with hostile arguments.
//
// For a longer search, set QVL_FIRST_SEED and QVL_SEED_COUNT. QVL_TRACE_CALLS prints each call before it is
// made, which shows how a seed came to fail.
#include <cstdlib>

#include "platform/core/objects.h"
#include "reliability/caller.h"

namespace qvl::test {
namespace {

constexpr int kActionsPerSeed = 250;

uint64_t Setting(const char* name, uint64_t otherwise) {
  const char* const text = std::getenv(name);
  return text ? std::stoull(text) : otherwise;
}

// Each action as many times as its weight.
std::vector<Action> WeightedActions() {
  std::vector<Action> all;
  for (const auto actions : {CoreActions(), CalibrationActions(), ConversionActions()}) {
    for (const Action& action : actions)
      all.insert(all.end(), action.weight, action);
  }
  return all;
}

using RandomCalls = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(RandomCalls);

TEST_P(RandomCalls, DoNoHarm) {
  const std::vector<Action> actions = WeightedActions();
  const uint64_t first = Setting("QVL_FIRST_SEED", 1);
  const uint64_t count = Setting("QVL_SEED_COUNT", 4);
  QvlShutdown();
  const int64_t objectsBefore = core::LiveObjectCount();

  for (uint64_t seed = first; seed < first + count && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    {
      Caller caller(seed, IsChecking());
      NewCalibratedContext(caller);
      for (int i = 0; i < kActionsPerSeed && !HasFailure(); ++i)
        caller.Among(actions).run(caller);
    }
    QvlShutdown();
    EXPECT_EQ(core::LiveObjectCount(), objectsBefore);
  }
}

}  // namespace
}  // namespace qvl::test
