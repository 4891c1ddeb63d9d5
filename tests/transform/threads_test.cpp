/*
 * Checks how work is divided among threads and that the division does not change the results. The
 * fixture allows eight threads while a test runs and photographs one scene through a calibrated
 * camera. The tests look at the blocks handed to threads, compare the output of one thread with
 * that of eight, and run corrections and conversions side by side on the fixture's shared context.
 */
#include <thread>

#include "transform/points/parallel_runner.h"
#include "transform/world_image.h"

namespace qvl::test {
namespace {

class Threads : public ApiTest {
 protected:
  Threads() { QvlSetThreadLimit(8); }
  ~Threads() override { QvlSetThreadLimit(0); }

  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
  const OwnedId source = Photograph(scene, context);
};

TEST_F(Threads, EachTakesOneContiguousBlockAndNoneIsNested) {
  cal::CTaskGroupHolder holder(1000, 10);
  ASSERT_EQ(holder.ReserveThreadsFor(4), 4);
  std::array<cal::IndexRange, 4> blocks;
  holder.Run(10, [&](int64_t thread, cal::IndexRange block) {
    blocks.at(thread) = block;
    EXPECT_EQ(cal::CTaskGroupHolder(1000, 10).ReserveSuggestedThreads(), 1);
  });
  // Ten items over four threads are two each with two left over, which go to the first two
  // threads.
  EXPECT_EQ(blocks, (std::array<cal::IndexRange, 4>{{{0, 3}, {3, 3}, {6, 2}, {8, 2}}}));

  // Eight threads are suggested for a thousand items, and more than three are free; three items get three.
  holder.ReleaseTaskThreads();
  EXPECT_EQ(cal::CTaskGroupHolder(1000, 10).ReserveForItems(3), 3);

  const auto operation = tasks::PointOperation::WorldToWorld;
  const int64_t count = 8 * tasks::MinimumParallelCount(operation) + 5;
  EXPECT_EQ(cal::CountingPointRunner(count, operation, [](cal::IndexRange block) { return block.length; }),
            count);
}

TEST_F(Threads, EightGiveTheSameResultsAsOne) {
  const auto work = [&](int64_t threads) {
    QvlSetThreadLimit(threads);
    // Maps kept from the run with one thread could otherwise serve the run with eight.
    QcalControlInt64(context, Q_KEEP_WARP_MAPS, Q_DISABLE);
    const OwnedId corrected = NewImage(640, 520);
    Correct(source, corrected);

    constexpr int64_t kCount = 200'003;
    std::vector<double> points(3 * kCount);
    double *x = &points[0], *y = &points[kCount], *z = &points[2 * kCount];
    // 701 and 499 are both prime, so a pair comes again only after 349799 points and all 200003
    // differ.
    for (int64_t i = 0; i < kCount; ++i)
      x[i] = i % 701, y[i] = i % 499;
    QcalTransformCoordinateList(corrected, Q_FROM_PIXELS, kCount, x, y, x, y);
    QcalTransformCoordinate3dList(source, kRelative, kPixel, kCount, x, y, z, x, y, nullptr, Q_DEFAULT);
    QcalTransformCoordinate3dList(source, kPixel, kCamera, kCount, x, y, nullptr, x, y, z, Q_DEFAULT);
    return std::pair(SamplesOf<uint8_t>(corrected), points);
  };
  EXPECT_TRUE(work(1) == work(8));
}

TEST_F(Threads, ConvertAndCorrectOnOneContextAtOnce) {
  const OwnedId region(QbufRegion(source, 20, 10, 120, 100));
  const auto correct = [&](QVL_ID image, int64_t operation) {
    const OwnedId corrected = NewWorldImage(48, 40);
    QcalTransformImage(image, corrected, Q_DEFAULT, Q_DEFAULT, operation, Q_DEFAULT);
    return SamplesOf<float>(corrected);
  };
  // Declared after what the jobs refer to, so the threads are joined before region and correct are
  // destroyed.
  std::vector<std::jthread> threads;
  const auto repeat = [&](auto job, int times) {
    // The expected answer is computed on the calling thread, while the threads started earlier are
    // already at work.
    threads.emplace_back([=, expected = job()] {
      for (int i = 0; i < times; ++i)
        ASSERT_TRUE(job() == expected);
    });
  };
  repeat([&] { return correct(source, Q_CORRECT_ALL); }, 100);
  repeat([&] { return correct(source, Q_CORRECT_LENS_DISTORTION_ONLY); }, 100);
  repeat([&] { return correct(region, Q_CORRECT_ALL); }, 100);
  repeat([&] { return ToWorld(region, {7, 8}).x + ToPixel(source, {7, 8}).y; }, 5000);
  repeat([&] { return Convert3d(source, kPixel, kCamera, {7, 8}).z; }, 5000);
}

}  // namespace
}  // namespace qvl::test
