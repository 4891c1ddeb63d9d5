/*
 * Checks who frees a buffer and when. An id holder frees only what it owns and hands that duty on
 * when moved from; a work buffer set keeps one main buffer with a child view of the size asked
 * for, and recycles its extra children.
 */
#include <gtest/gtest.h>

#include "foundation/id_holder.h"
#include "foundation/work_buffers.h"
#include "platform/core/buffer_copy.h"

namespace qvl::cal {
namespace {

constexpr auto kBytes = core::SampleType::UInt8;

std::pair<int, int> SizeOf(const core::ImageBufferInfo& buffer) { return {buffer.width, buffer.height}; }

// A borrowed buffer's record stays in a holder that lets go of it; freeing an owned one forgets it.
TEST(IdHolder, FreesOnlyWhatItOwns) {
  auto owner = CBufferIdHolder::Allocate(2, 2, kBytes);
  const QVL_ID id = owner.heldId();
  // Assigning the id that is already held must not free it: the lookups below still expect the
  // buffer to exist.
  owner.AssignHeldId(id);
  CBufferIdHolder borrower(id, Ownership::NotOwned);
  borrower.AssignHeldId(Q_NULL);
  EXPECT_EQ(borrower.heldId(), Q_NULL);
  EXPECT_EQ(borrower.bufferInfo(), core::FindBuffer(id));
  borrower = std::move(owner);
  // The move empties the source, so only one holder is left to free the buffer.
  EXPECT_EQ(owner.bufferInfo(), nullptr);
  EXPECT_EQ(borrower.bufferInfo(), core::FindBuffer(id));
  borrower.ReleaseHeldId();
  EXPECT_EQ(core::FindBuffer(id), nullptr);
  EXPECT_EQ(borrower.bufferInfo(), nullptr);
}

TEST(WorkBuffers, GrowByHalfKeepTheirContentsAndCompact) {
  const int64_t objectsBefore = core::LiveObjectCount();
  WorkBufferSet set(kBytes);
  ASSERT_TRUE(set.ResizeWorkBuffers(100, 100));
  core::FillBuffer(set.childBuffer(), 7);
  ASSERT_TRUE(set.ResizeWorkBuffers(120, 90, Contents::Keep));
  // The width outgrew 100 and became 100 x 1.5 = 150; the height of 90 still fitted, so it stayed
  // 100. Only the child has the exact size.
  EXPECT_EQ(SizeOf(*set.mainBuffer()), std::pair(150, 100));
  EXPECT_EQ(SizeOf(set.childBuffer()), std::pair(120, 90));
  set.CompactWorkBuffers();
  EXPECT_EQ(SizeOf(*set.mainBuffer()), std::pair(120, 90));
  // Old and new child overlap in 100 x 90 pixels, and this is the last of them; it survived both
  // the growth and the compaction.
  EXPECT_EQ(set.childBuffer().Row<uint8_t>(89)[99], 7);
  // An empty size is refused, and compacting afterwards gives up the buffers altogether, as the
  // object count shows.
  EXPECT_FALSE(set.ResizeWorkBuffers(0, 0));
  set.CompactWorkBuffers();
  EXPECT_EQ(core::LiveObjectCount(), objectsBefore);
}

TEST(WorkBuffers, AreNotValidAfterAFailedAllocation) {
  WorkBufferSet set(kBytes);
  ASSERT_TRUE(set.ResizeWorkBuffers(4, 4));
  EXPECT_FALSE(set.ResizeWorkBuffers(int64_t{1} << 40, 4));
  EXPECT_FALSE(set.childValid());
  EXPECT_EQ(QvlTakeError(nullptr, 0), Q_ERROR_NOT_ENOUGH_MEMORY);
}

TEST(WorkBuffers, ReuseTheExtraChildrenThatComeBack) {
  WorkBufferSet set(kBytes);
  set.EnsureWorkBufferSize(10, 10);
  const core::ImageBufferInfo* children[3];
  for (int64_t i = 0; i < 3; ++i)
    children[i] = set.AcquireExtraChild({i, 0, 1, 1});
  EXPECT_EQ(set.ReleaseExtraChild(*children[0]), 0);
  EXPECT_EQ(set.ReleaseExtraChild(*children[2]), 0);
  // The child released last comes back first, at the same address but with the new region.
  EXPECT_EQ(set.AcquireExtraChild({5, 5, 2, 3}), children[2]);
  EXPECT_EQ(SizeOf(*children[2]), std::pair(2, 3));
}

}  // namespace
}  // namespace qvl::cal
