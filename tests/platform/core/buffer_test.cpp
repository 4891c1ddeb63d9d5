/*
 * Exercises buffers through the public Qbuf calls and the core functions beneath them: creating,
 * wrapping, sharing, copying and filling, as well as the refusal of bad arguments. Samples reads a
 * whole buffer back as packed values for comparison. Ids must be freed by the test that made them,
 * and QvlTakeError tells whether a call failed.
 */
#include <gmock/gmock.h>
#include <qvl/qvl.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/core/buffer_copy.h"
#include "platform/core/sample_type.h"

namespace qvl::core {
namespace {

using testing::ElementsAre;

// Sample must have the size of the buffer's own sample type, because QbufRead fills the vector as
// raw memory.
template <class Sample>
std::vector<Sample> Samples(QVL_ID buffer) {
  QbufShape shape{};
  QbufDescribe(buffer, &shape);
  std::vector<Sample> samples(shape.width * shape.height * shape.bands);
  QbufRead(buffer, samples.data());
  return samples;
}

TEST(Buffers, RegionsShareInterleavedSamplesAndOutliveTheirParent) {
  const QVL_ID image = QbufCreate(Q_IMAGE, 70, 3, 3, 16 + Q_UNSIGNED);
  EXPECT_THAT(Samples<uint16_t>(image), testing::Each(0));
  const QVL_ID outer = QbufRegion(image, 60, 1, 10, 2);
  // Offsets add up through nested regions: this one starts at column 60 + 8 = 68 of row 1 + 1 = 2.
  // Its first sample is (2 * 70 + 68) * 3 = 624, and two pixels of three bands make the six values
  // expected below.
  const QVL_ID inner = QbufRegion(outer, 8, 1, 2, 1);
  std::vector<uint16_t> samples(70 * 3 * 3);
  std::iota(samples.begin(), samples.end(), 0);
  QbufWrite(image, samples.data());
  // The region keeps the memory alive after both buffers above it, and even the library, have been
  // let go.
  QvlFree(outer);
  QvlFree(image);
  QvlShutdown();
  EXPECT_THAT(Samples<uint16_t>(inner), ElementsAre(624, 625, 626, 627, 628, 629));
  QvlFree(inner);
  EXPECT_EQ(QvlTakeError(nullptr, 0), 0);
}

TEST(Buffers, AWrappedImageWritesThroughAndLeavesThePadding) {
  float pixels[] = {0, 0, -1, 0, 0, -1};
  // Rows are 3 floats apart but only 2 wide, so the -1 at the end of each row is padding that a
  // write must skip.
  const QVL_ID image = QbufWrap(pixels, 2, 2, 3 * sizeof(float), 32 + Q_FLOAT);
  const float samples[] = {1, 2, 3, 4};
  QbufWrite(image, samples);
  QvlFree(image);
  EXPECT_THAT(pixels, ElementsAre(1, 2, -1, 3, 4, -1));
}

TEST(Buffers, BadArgumentsAreRefusedAndLeaveNothingBehind) {
  constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
  const QVL_ID image = QbufCreate(Q_IMAGE, 4, 4, 1, 8);
  const QVL_ID freed = QbufCreate(Q_LUT, 4, 1, 1, 8);
  QvlFree(freed);
  uint16_t memory[16] = {};
  // Each call breaks one rule. A pitch of 6 is too short for four 2-byte samples, and a pitch of 3
  // isn't a whole number of them. The kHuge cases would overflow if sizes or offsets were simply
  // multiplied or added, so the range checks must not wrap.
  const std::function<void()> calls[] = {
      [] { QbufCreate(3, 1, 1, 1, 8); },
      [] { QbufCreate(Q_IMAGE, 0, 1, 1, 8); },
      [] { QbufCreate(Q_IMAGE, 1, -1, 1, 8); },
      [] { QbufCreate(Q_IMAGE, 1, 1, 2, 8); },
      [] { QbufCreate(Q_IMAGE, 1, 1, 1, 8 + Q_FLOAT); },
      [] { QbufCreate(Q_IMAGE, kHuge, kHuge, 3, 32); },
      [] { QbufWrap(nullptr, 1, 1, 1, 8); },
      [&] { QbufWrap(memory, 4, 1, 6, 16); },
      [&] { QbufWrap(memory, 1, 2, 3, 16); },
      [&] { QbufWrap(memory, 1, kHuge, kHuge, 8); },
      [&] { QbufRegion(image, 1, 0, 4, 1); },
      [&] { QbufRegion(image, -1, 0, 1, 1); },
      [&] { QbufRegion(image, kHuge, 0, kHuge, 1); },
      [&] { QbufRegion(freed, 0, 0, 1, 1); },
      [&] { QbufWrite(image, nullptr); },
      [&] { QbufRead(Q_HOST_SYSTEM, memory); },
      [&] { QbufDescribe(image, nullptr); },
      [&] { QvlFree(freed); },
      [] { QvlFree(Q_HOST_SYSTEM); },
      [] { QvlSetThreadLimit(-1); },
  };
  // Counted after the setup, so any difference comes from a refused call that left an object
  // behind.
  const int64_t objects = LiveObjectCount();
  for (const auto& call : calls) {
    call();
    // Taking the error also clears it, so each call has to raise its own.
    EXPECT_NE(QvlTakeError(nullptr, 0), 0) << "call " << &call - calls;
  }
  EXPECT_EQ(LiveObjectCount(), objects);
  QvlFree(image);
}

TEST(Buffers, CopiesSaturateAndMayOverlap) {
  double values[] = {-300, 0.4, 1.5, 1e30, std::nan("")};
  const QVL_ID source = QbufWrap(values, 5, 1, sizeof values, 64 + Q_FLOAT);
  const QVL_ID bytes = QbufCreate(Q_IMAGE, 5, 1, 1, 8 + Q_SIGNED);
  const ImageBufferInfo& destination = *FindBuffer(bytes);
  CopyBuffer(*FindBuffer(source), destination);
  // Values beyond the range stop at -128 or 127, 1.5 rounds to 2 and NaN becomes 0.
  EXPECT_THAT(Samples<int8_t>(bytes), ElementsAre(-128, 0, 2, 127, 0));
  const uint64_t writes = WriteCount(destination);
  // Shifts the row right by one within the same memory. A plain left-to-right copy would read
  // samples it had just overwritten and spread the first -128 over the row.
  CopyBuffer(destination, destination.View({1, 0, 4, 1}));
  EXPECT_THAT(Samples<int8_t>(bytes), ElementsAre(-128, -128, 0, 2, 127));
  // A write through a view counts as a write to the buffer it belongs to.
  EXPECT_GT(WriteCount(destination), writes);
  QvlFree(source);
  QvlFree(bytes);
}

TEST(Samples, AFloatIsTheDoubleRoundedToNearestAndTheLargestFloatBeyondTheirRange) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  for (const double value : {0.0, -0.0, 0.1, -1.0 / 3, 1e-40, 1e-50, 3.4e38, double{kLargest},
                             -double{kLargest}, std::numeric_limits<double>::infinity()}) {
    // Comparing bits tells -0.0 from 0.0, which == would not. The list includes a value that
    // becomes a subnormal float, one that becomes zero, and infinity, which stays infinite.
    EXPECT_EQ(std::bit_cast<uint32_t>(Saturate<float>(value)),
              std::bit_cast<uint32_t>(static_cast<float>(value)))
        << value;
  }
  EXPECT_TRUE(std::isnan(Saturate<float>(std::nan(""))));
  // Finite values too large for a float stop at the largest one instead of becoming infinite.
  EXPECT_EQ(Saturate<float>(1e39), kLargest);
  EXPECT_EQ(Saturate<float>(-1e300), -kLargest);
}

TEST(Buffers, FillsTakePackedColoursMasksAndRamps) {
  const QVL_ID colour = QbufCreate(Q_IMAGE, 2, 1, 3, 8);
  const QVL_ID ramp = QbufCreate(Q_LUT, 5, 1, 1, 8);
  const QVL_ID mask = QbufCreate(Q_IMAGE, 2, 1, 1, 1);
  // Any nonzero value sets a binary sample, so 255 reads back as 1.
  const uint8_t selected[] = {0, 255};
  QbufWrite(mask, selected);
  FillBuffer(*FindBuffer(colour), PackColor(1, 2, 3));
  // Entries 1 to 3 run from 10 to 255, with the middle 132.5 rounded to 133. Entries 0 and 4 stay
  // 0.
  FillRamp(*FindBuffer(ramp), 1, 10, 3, 255);
  // Only the second pixel is selected, and the single-band ramp's value 10 goes to all three of
  // its bands.
  CopyWhere(*FindBuffer(ramp), *FindBuffer(colour), *FindBuffer(mask));
  EXPECT_THAT(Samples<uint8_t>(mask), ElementsAre(0, 1));
  EXPECT_THAT(Samples<uint8_t>(ramp), ElementsAre(0, 10, 133, 255, 0));
  EXPECT_THAT(Samples<uint8_t>(colour), ElementsAre(1, 2, 3, 10, 10, 10));
  for (const QVL_ID id : {colour, ramp, mask})
    QvlFree(id);
}

}  // namespace
}  // namespace qvl::core
