/*
 * Checks how an image of any accepted kind becomes the single band of bytes that the grid search
 * works on. PrepareGridImage hands back the same buffer where it already fits, copies or stretches
 * it otherwise, and returns an empty holder with an error for wider samples.
 */
#include "grid/grid_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/buffer_copy.h"

namespace qvl::cal::grid {
namespace {

using core::SampleType;

TEST(GridImage, IsTheImageItselfWhenItHasOneBandOfBytes) {
  const auto image = CBufferIdHolder::Allocate(4, 4, SampleType::UInt8);
  EXPECT_EQ(PrepareGridImage(image.heldId()).heldId(), image.heldId());
  // The holder returned above is gone by now, and its end must not have freed the caller's image.
  EXPECT_NE(core::FindBuffer(image.heldId()), nullptr);
}

TEST(GridImage, CopiesTheBytesOfABufferThatIsNoImage) {
  for (const core::ObjectType kind : {core::ObjectType::Array, core::ObjectType::Lut}) {
    const auto bytes = CBufferIdHolder::Allocate(3, 1, SampleType::UInt8, 1, kind);
    core::WriteValues(*bytes, std::vector<double>{7, 200, 31});
    const CBufferIdHolder prepared = PrepareGridImage(bytes.heldId());
    ASSERT_TRUE(prepared);
    // A new identifier and the kind Image show that a copy was made, not the array or table passed
    // on.
    EXPECT_NE(prepared.heldId(), bytes.heldId());
    EXPECT_EQ(prepared->kind, core::ObjectType::Image);
    std::vector<double> values(3);
    core::ReadValues(*prepared, values);
    EXPECT_EQ(values, (std::vector<double>{7, 200, 31}));
  }
}

TEST(GridImage, StretchesOnlyWhatExceedsAByte) {
  using Values = std::vector<double>;
  // Words that all fit in a byte stay as they are, even in a 16-bit image. A constant image has no
  // range to stretch, and its words all become 254.
  const std::pair<Values, Values> cases[] = {
      {{1000, 1500, 3000}, {1, 64, 254}},
      {{0, 32768, 65535}, {0, 128, 255}},
      {{3, 20, 255}, {3, 20, 255}},
      {{700, 700, 700}, {254, 254, 254}},
  };
  for (const auto& [words, bytes] : cases) {
    for (const int64_t bands : {1, 3}) {
      const auto image = CBufferIdHolder::Allocate(3, 1, SampleType::UInt16, bands);
      // All bands get the same words, so three bands must give the same bytes as one.
      for (int64_t band = 0; band < bands; ++band)
        core::WriteValues(image->Band(band), words);
      const CBufferIdHolder prepared = PrepareGridImage(image.heldId());
      ASSERT_EQ(prepared->type, SampleType::UInt8);
      ASSERT_EQ(prepared->bands, 1);
      Values values(3);
      core::ReadValues(*prepared, values);
      EXPECT_EQ(values, bytes);
    }
  }
}

// Only the direct road brings them here, since the checks refuse them first.
TEST(GridImage, IsNotMadeOfSamplesBeyondSixteenBits) {
  // With no handler set, the error is read back by QvlTakeError below.
  QvlSetErrorHandler(nullptr, nullptr);
  for (const SampleType type : {SampleType::UInt32, SampleType::Float32}) {
    const auto image = CBufferIdHolder::Allocate(3, 1, type);
    core::WriteValues(*image, std::vector<double>{0, 70000, 100000});
    EXPECT_FALSE(PrepareGridImage(image.heldId()));
    EXPECT_EQ(QvlTakeError(nullptr, 0), Q_ERROR_INVALID_PARAMETER);
  }
}

}  // namespace
}  // namespace qvl::cal::grid
