/*
 * Checks when the growing array allocates, moves and releases its storage. Comparing data pointers
 * shows whether a block was kept, and the use count of a shared pointer shows how many elements
 * are still alive in it.
 */
#include "foundation/table.h"

#include <gmock/gmock.h>

#include <memory>
#include <span>
#include <tuple>

namespace qvl::cal {
namespace {

using testing::ElementsAre;

TEST(Table, GrowsExactlyAndShrinksWithoutReallocating) {
  CTable1D<int> table{1, 2, 3, 4, 5};
  EXPECT_EQ(table.capacity(), 5);
  const int* const storage = table.data();
  table.ShrinkTableBy(2);
  EXPECT_THAT(table, ElementsAre(1, 2, 3));
  // Clear keeps the block for reuse, whereas setting the count to zero frees it.
  table.Clear();
  EXPECT_EQ(table.data(), storage);
  table.SetTableCount(0);
  EXPECT_EQ(table.data(), nullptr);
}

TEST(Table, MultipliesItsStepBeyondTheFirstAndStartsAgainWhenReleased) {
  CTable1D<char> table;
  table.SetGrowthStep(32);
  table.SetGrowthFactor(2);
  table.SetTableCount(1);
  EXPECT_EQ(std::pair(table.capacity(), table.growthStep()), std::pair(int64_t{32}, int64_t{32}));
  // The first allocation uses the step of 32 as it stands. The next doubles it to 64, and 33
  // elements then get a capacity of 64, not 32 + 64.
  table.SetTableCount(33);
  EXPECT_EQ(std::pair(table.capacity(), table.growthStep()), std::pair(int64_t{64}, int64_t{64}));
  table.SetTableCount(0);
  EXPECT_EQ(table.growthStep(), 32);
}

TEST(Table, TakesItsOwnElementsAsArguments) {
  CTable1D<CTable1D<double>> table;
  table.AppendToTable({1.5, 2.5});
  // The argument lies in the table's own storage, which growing may replace, so it has to be
  // copied before the old block goes.
  for (int i = 0; i < 3; ++i)
    table.AppendToTable(table[0]);
  table.Assign(std::span(table).subspan(2));
  EXPECT_THAT(table, ElementsAre(ElementsAre(1.5, 2.5), ElementsAre(1.5, 2.5)));
}

TEST(Table, ReleasesWhatTheElementsThatLeaveOwn) {
  const auto shared = std::make_shared<int>();
  CTable1D<std::shared_ptr<int>> table(4, shared);
  table.RemoveElements(0, 1);
  // Five owners, the local pointer and four elements, become four.
  EXPECT_EQ(shared.use_count(), 4);
  table.Resize(1);
  EXPECT_EQ(shared.use_count(), 2);
}

// Shrinking changes only the count: the elements beyond it live on in the storage until that is reallocated.
TEST(Table, KeepsTheElementsBeyondItsCountUntilItsStorageIsReallocated) {
  const auto shared = std::make_shared<int>();
  CTable1D<std::shared_ptr<int>> table(3, shared);
  table.SetTableCount(1);
  EXPECT_EQ(shared.use_count(), 4);
  table.SetTableCount(3);
  EXPECT_THAT(table, testing::Each(shared));
  table.SetTableCount(1);
  // Room for 4 exceeds the block of 3, so a new one is made. It takes over the one counted
  // element, and the two beyond it are destroyed.
  table.ReserveTableCapacity(4);
  EXPECT_EQ(shared.use_count(), 2);
}

TEST(Table, HandsItsStorageOverWhenReset) {
  CTable1D<double> table{1.5, 2.5, 3.5};
  table.SetGrowthStep(4);
  table.SetGrowthFactor(3);
  const double* const storage = table.data();
  // The caller now owns the block and must free it with BlockDeleter.
  const std::unique_ptr<double, BlockDeleter> taken(table.ResetTable());
  EXPECT_EQ(taken.get(), storage);
  EXPECT_THAT(std::span(taken.get(), 3), ElementsAre(1.5, 2.5, 3.5));
  EXPECT_EQ(table.data(), nullptr);
  EXPECT_EQ(std::tuple(table.count(), table.capacity()), std::tuple(0, 0));
  EXPECT_EQ(std::tuple(table.growthStep(), table.initialGrowthStep(), table.growthFactor()),
            std::tuple(1, 1, 1));
  table.AppendToTable(4.5);
  EXPECT_THAT(table, ElementsAre(4.5));
}

TEST(TableDeathTest, ASizeBeyondMemoryEndsTheProcess) {
  constexpr auto kMessage = "Fatal memory error. Not enough heap memory to process.";
  // 2^61 doubles take 2^64 bytes, which wraps to zero in 64 bits, so the size must be checked
  // before it is multiplied.
  EXPECT_EXIT(CTable1D<double>(int64_t{1} << 61), testing::ExitedWithCode(1), kMessage);
  EXPECT_EXIT(ProvokeOutOfMemory(0), testing::ExitedWithCode(1), kMessage);
}

}  // namespace
}  // namespace qvl::cal
