#include "foundation/fatal_error.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qvl::cal {
namespace {

// The exit runs the exit actions, and one of them may run out of memory in turn.
TEST(FatalErrorDeathTest, EndsTheProcessAlsoWhenAnExitActionRunsOutOfMemory) {
  EXPECT_EXIT(
      {
        std::atexit([] { FatalMemoryError(); });
        FatalMemoryError();
      },
      testing::ExitedWithCode(1), "Fatal memory error. Not enough heap memory to process.");
}

}  // namespace
}  // namespace qvl::cal
