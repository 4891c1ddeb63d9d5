// Correcting a camera image, with 1 thread and with 8.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <thread>
#include <vector>

#include "support/scene_calibration.h"

#ifdef QVL_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace qvl::test {
namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;

const Scene kScene({.width = kWidth,
                    .height = kHeight,
                    .focal = 2900,
                    .distortion = 0.15,
                    .tiltDegrees = 20,
                    .rollDegrees = 3});

// The corrected image lies inside the source, so that no pixel comes for free.
class Station {
 public:
  Station() : context_(Q_PINHOLE_CAMERA, kScene), pixels_(size_t{kWidth} * kHeight) {
    RandomSource random(1);
    for (uint8_t& pixel : pixels_)
      pixel = static_cast<uint8_t>(random.Bits());
    context_.Calibrate(kScene.GridPoints());
    QcalAssociate(context_, source_, Q_DEFAULT);
    Correct();
  }

  ~Station() {
    QvlFree(source_);
    QvlFree(corrected_);
  }

  void Correct(int64_t interpolation = Q_DEFAULT) const {
    QcalTransformImage(source_, corrected_, Q_DEFAULT, interpolation, Q_DEFAULT, Q_DEFAULT + Q_FIT_INSIDE);
  }

  QVL_ID context() const { return context_; }
  QVL_ID corrected() const { return corrected_; }
  uint8_t* pixels() { return pixels_.data(); }

 private:
  SceneContext context_;
  std::vector<uint8_t> pixels_;
  QVL_ID source_ = QbufWrap(pixels_.data(), kWidth, kHeight, kWidth, 8 + Q_UNSIGNED);
  QVL_ID corrected_ = QbufCreate(Q_IMAGE, kWidth, kHeight, 1, 8 + Q_UNSIGNED);
};

// Without kept maps, every correction finds its geometry, allocates its maps and fills them.
void Correct(benchmark::State& state, int64_t keepMaps, int64_t interpolation) {
  QvlSetThreadLimit(state.range(0));
  const Station station;
  QcalControlInt64(station.context(), Q_KEEP_WARP_MAPS, keepMaps);
  for (auto _ : state)
    station.Correct(interpolation);
  if (QvlTakeError(nullptr, 0) != 0)
    state.SkipWithError("not corrected");
  QvlSetThreadLimit(0);
}

void OnOneAndEightThreads(benchmark::internal::Benchmark* job) {
  job->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Correct, , Q_ENABLE, Q_DEFAULT)->Name("CachedCorrection/qvl")->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(Correct, , Q_DISABLE, Q_DEFAULT)->Name("FirstCorrection/qvl")->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(Correct, , Q_ENABLE, Q_INTERPOLATE_BICUBIC)
    ->Name("CachedBicubic/qvl")
    ->Apply(OnOneAndEightThreads);

// Threads that wait for a job and all run it, so that no start of a thread is timed.
class Crew {
 public:
  explicit Crew(int size) : start_(size + 1), finish_(size + 1) {
    for (int member = 0; member < size; ++member)
      members_.emplace_back([this] {
        while (true) {
          start_.arrive_and_wait();
          if (!job_)
            return;
          job_();
          finish_.arrive_and_wait();
        }
      });
  }
  ~Crew() {
    job_ = nullptr;
    start_.arrive_and_wait();
  }

  void Run(std::function<void()> job) {
    job_ = std::move(job);
    start_.arrive_and_wait();
    finish_.arrive_and_wait();
  }

 private:
  std::function<void()> job_;
  std::barrier<> start_, finish_;
  std::vector<std::jthread> members_;
};

// The floor under a correction through kept 32-bit maps: one plain pass that reads the same bytes (both maps
// and the source) and writes the same destination. The threads take blocks of rows from a shared counter, as
// the correction does; a fixed share each would find its rows in its own cache on the next pass.
void MemoryFloor(benchmark::State& state) {
  constexpr size_t kPixels = size_t{kWidth} * kHeight;
  constexpr int64_t kRowsPerBlock = (int64_t{1} << 16) / kWidth;
  const std::vector<uint8_t> source(kPixels, 1);
  const std::vector<int32_t> mapX(kPixels, 2), mapY(kPixels, 3);
  std::vector<uint8_t> destination(kPixels);
  Crew crew(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::atomic<int64_t> next = 0;
    crew.Run([&] {
      const uint8_t* const __restrict in = source.data();
      const int32_t* const __restrict x = mapX.data();
      const int32_t* const __restrict y = mapY.data();
      uint8_t* const __restrict out = destination.data();
      for (int64_t row = next.fetch_add(kRowsPerBlock); row < kHeight; row = next.fetch_add(kRowsPerBlock)) {
        const size_t first = row * kWidth, end = std::min<int64_t>(row + kRowsPerBlock, kHeight) * kWidth;
        for (size_t i = first; i < end; ++i)
          out[i] = static_cast<uint8_t>(in[i] + x[i] + y[i]);
      }
    });
    benchmark::DoNotOptimize(destination.data());
  }
}

BENCHMARK(MemoryFloor)->Name("CachedCorrection/floor")->Apply(OnOneAndEightThreads);

#ifdef QVL_HAVE_OPENCV
// The same view of the same plane. OpenCV's lens polynomial runs the other way, and these are its first
// terms.
void Remap(benchmark::State& state, bool keepMaps, int interpolation) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  Station station;
  Vec2 origin, next;
  QcalTransformCoordinate(station.corrected(), Q_FROM_PIXELS, 0, 0, &origin.x, &origin.y);
  QcalTransformCoordinate(station.corrected(), Q_FROM_PIXELS, 1, 1, &next.x, &next.y);
  const cv::Matx33d pixelToWorld(next.x - origin.x, 0, origin.x, 0, next.y - origin.y, origin.y, 0, 0, 1);
  const auto& r = kScene.worldToCamera().rotation;
  const Vec3 t = kScene.worldToCamera().translation;
  const cv::Matx33d worldToCamera(r[0], r[1], t.x, r[3], r[4], t.y, r[6], r[7], t.z);
  const double focal = kScene.setup().focal, k = kScene.setup().distortion;
  const cv::Matx33d camera(focal, 0, kScene.principalPoint().x, 0, focal, kScene.principalPoint().y, 0, 0, 1);

  const cv::Mat source(kHeight, kWidth, CV_8U, station.pixels());
  cv::Mat corrected(kHeight, kWidth, CV_8U), positions, fractions;
  const auto makeMaps = [&] {
    positions = fractions = cv::Mat();
    cv::initUndistortRectifyMap(camera, cv::Vec4d(-k, 3 * k * k, 0, 0), worldToCamera.inv(),
                                pixelToWorld.inv(), source.size(), CV_16SC2, positions, fractions);
  };
  makeMaps();
  for (auto _ : state) {
    if (!keepMaps)
      makeMaps();
    cv::remap(source, corrected, positions, fractions, interpolation);
  }
}

BENCHMARK_CAPTURE(Remap, , true, cv::INTER_LINEAR)
    ->Name("CachedCorrection/opencv")
    ->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(Remap, , false, cv::INTER_LINEAR)
    ->Name("FirstCorrection/opencv")
    ->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(Remap, , true, cv::INTER_CUBIC)->Name("CachedBicubic/opencv")->Apply(OnOneAndEightThreads);
#endif

}  // namespace
}  // namespace qvl::test
