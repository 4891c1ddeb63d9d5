/*
 * Checks that drawing settings and output reach their destination only when they should. A holder
 * copies the caller's context at the first real change, a colour is adapted to the sample format,
 * and a guard passes on what was drawn only once it is marked done.
 */
#include "foundation/graphics_holder.h"

#include <gtest/gtest.h>

#include "support/picture.h"

namespace qvl::cal {
namespace {

using graphics::Control;

TEST(GraphicsHolder, CopiesTheCallersContextOnlyToChangeIt) {
  const IdHolder callers(QvlGraphicsCreate(1, 2, 3));
  const int64_t objects = core::LiveObjectCount();
  {
    CGraphicsContextHolder holder(callers.heldId());
    EXPECT_FALSE(holder.SetGraphicsControl(Control::Units, graphics::Units::Pixel));
    EXPECT_EQ(holder.id(), callers.heldId());
    EXPECT_TRUE(holder.SetGraphicsControl(Control::Font, graphics::Font::Medium));
    EXPECT_TRUE(holder.SetGraphicsControl(Control::FontScaleY, 2));
    EXPECT_EQ(graphics::Inquire(holder.id(), Control::Blue), 3);
    EXPECT_EQ(GetTextLineHeight(holder.id()), 48);
  }
  // The holder's copy had a line height of 48 at a Y scale of 2; the caller's context still has
  // 16, and the copy is gone with its holder.
  EXPECT_EQ(GetTextLineHeight(callers.heldId()), 16);
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

TEST(GraphicsHolder, CopiesAColourInTheFormThatTheBufferNeeds) {
  const IdHolder source(QvlGraphicsCreate(0x123, 0, 0));
  const auto redFor = [&](int64_t bands, core::SampleType type) {
    const auto destination = CGraphicsContextHolder::Create();
    CopyGraphicsColor(source.heldId(), destination.id(), {.bands = bands, .type = type});
    return graphics::Inquire(destination.id(), Control::Red);
  };
  // One band takes a grey: red is 0x123 = 291 and alone gives 0.299 x 291 = 87.0.
  EXPECT_NEAR(redFor(1, core::SampleType::UInt8), 87, 0.1);
  // Packing into bytes keeps the low 8 bits: 0x123 & 0xFF = 0x23.
  EXPECT_EQ(redFor(3, core::SampleType::UInt8), 0x23);
  EXPECT_EQ(redFor(3, core::SampleType::UInt16), 0x123);
  EXPECT_EQ(redFor(4, core::SampleType::UInt8), 0x123);  // only three bands of bytes are packed
}

TEST(BufferAccessGuard, AddsToAListOnlyWhatWasMarkedDone) {
  const IdHolder list(QvlGraphicsListCreate()), image(QbufCreate(Q_IMAGE, 2, 1, 1, 8));
  for (const double x : {0, 1}) {
    // The inner guard draws into the outer one's target. Both rounds mark inner done, but only x =
    // 1 marks outer, so the line at x = 0 is dropped and just the second pixel is set.
    const BufferAccessGuard outer(list.heldId());
    const BufferAccessGuard inner(outer.target());
    graphics::DrawLine(Q_DEFAULT, inner.target(), x, 0, x, 0);
    inner.MarkBufferAccessDone();
    if (x == 1)
      outer.MarkBufferAccessDone();
  }
  QvlGraphicsListRender(list.heldId(), image.heldId());
  EXPECT_EQ(test::Picture(image.heldId()).ToText(), ".#\n");
}

}  // namespace
}  // namespace qvl::cal
