// Calibrating from a picture of 20 x 15 dots, on one thread.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/scene_calibration.h"
#include "support/scene_image.h"

#ifdef QVL_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace qvl::test {
namespace {

// Times finding a grid of dots in one rendered picture, in the default mode and in the plain one,
// with an OpenCV finder for comparison. All of them share the picture from DotPicture, and a run
// that doesn't find the grid is reported as an error instead of a time.
constexpr GridLayout kGrid = {.rows = 15, .columns = 20};

const Scene kScene({.width = 2448,
                    .height = 2048,
                    .focal = 2400,
                    .distortion = 0.1,
                    .tiltDegrees = 20,
                    .rollDegrees = 5,
                    .grid = kGrid});

const SceneImage& DotPicture() {
  // Rendered on the first call and kept, so the cost is paid once and outside the timing loops.
  static const SceneImage picture = Render(kScene, DotGrid(kGrid, 5), {.blur = 1, .noise = 2});
  return picture;
}

void FindDots(benchmark::State& state, int64_t gridType) {
  QvlSetThreadLimit(1);
  const SceneContext context(Q_PLANAR_PERSPECTIVE, kScene);
  const QVL_ID image = DotPicture().ToBuffer();
  for (auto _ : state) {
    // The one context is calibrated anew in each iteration, and its status is read right after, so
    // a failure in any round shows.
    QcalGrid(context, image, 0, 0, 0, kGrid.rows, kGrid.columns, kGrid.rowSpacing, kGrid.columnSpacing,
             Q_DEFAULT, gridType);
    if (context.Status() != Q_STATUS_CALIBRATED)
      state.SkipWithError("not found");
  }
  QvlFree(image);
}

BENCHMARK_CAPTURE(FindDots, qvl, Q_DOT_GRID)->Unit(benchmark::kMillisecond);
// The plain search is a flag added to the grid type, so FindDots needs no parameter of its own for
// it.
BENCHMARK_CAPTURE(FindDots, plain, Q_DOT_GRID | Q_PLAIN_DOT_SEARCH)
    ->Name("FindDotsInPlainMode/qvl")
    ->Unit(benchmark::kMillisecond);

#ifdef QVL_HAVE_OPENCV

void FindDotsWithOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  std::vector<uint8_t> bytes = DotPicture().Bytes();
  // Borrows the bytes, which must therefore stay alive through the loop.
  const cv::Mat image(kScene.height(), kScene.width(), CV_8U, bytes.data());
  std::vector<cv::Point2f> centres;
  for (auto _ : state) {
    if (!cv::findCirclesGrid(image, {kGrid.columns, kGrid.rows}, centres))
      state.SkipWithError("not found");
  }
}

BENCHMARK(FindDotsWithOpenCv)->Name("FindDots/opencv")->Unit(benchmark::kMillisecond);

#endif

}  // namespace
}  // namespace qvl::test
