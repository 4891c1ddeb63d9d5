// Calibrating from a picture of 20 x 15 corners, and giving up on a picture without a board, on one thread.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "support/scene_calibration.h"
#include "support/scene_image.h"

#ifdef QVL_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace qvl::test {
namespace {

constexpr GridLayout kGrid = {.rows = 15, .columns = 20};
constexpr Exposure kExposure = {.blur = 1, .noise = 2};

const Scene kScene({.width = 2448,
                    .height = 2048,
                    .focal = 2400,
                    .distortion = 0.1,
                    .tiltDegrees = 20,
                    .rollDegrees = 5,
                    .grid = kGrid});

const SceneImage& Board() {
  static const SceneImage picture = Render(kScene, Chessboard(kGrid), kExposure);
  return picture;
}

// Patches of all shapes and greys.
const SceneImage& Clutter() {
  const auto patches = [](Vec2 world) {
    const double waves =
        std::sin(world.x / 7 + 3 * std::sin(world.y / 23)) + std::sin(world.y / 5 + world.x / 31);
    return std::round(waves + 2) / 4;
  };
  static const SceneImage picture = Render(kScene, patches, {.blur = 1});
  return picture;
}

void Search(benchmark::State& state, const SceneImage& (*picture)(), bool hasBoard, bool partial) {
  QvlSetThreadLimit(1);
  QvlSetErrorHandler(nullptr, nullptr);
  const SceneContext context(Q_PLANAR_PERSPECTIVE, kScene);
  QcalControlInt64(context, Q_GRID_PARTIAL, partial ? Q_ENABLE : Q_DISABLE);
  const QVL_ID image = picture().ToBuffer();
  for (auto _ : state) {
    QcalGrid(context, image, 0, 0, 0, partial ? Q_UNKNOWN : kGrid.rows, partial ? Q_UNKNOWN : kGrid.columns,
             kGrid.rowSpacing, kGrid.columnSpacing, Q_DEFAULT, Q_CHESSBOARD_GRID);
    if ((context.Status() == Q_STATUS_CALIBRATED) != hasBoard)
      state.SkipWithError("wrong answer");
  }
  QvlFree(image);
}

BENCHMARK_CAPTURE(Search, , Board, true, false)->Name("FindChessboard/qvl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, , Board, true, true)
    ->Name("FindPartialChessboard/qvl")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, , Clutter, false, false)
    ->Name("FindNoChessboard/qvl")
    ->Unit(benchmark::kMillisecond);

#ifdef QVL_HAVE_OPENCV

// The yardstick for finding is the accurate finder, and for giving up the classic one.
void SearchWithOpenCv(benchmark::State& state, const SceneImage& (*picture)(), bool hasBoard) {
  cv::setNumThreads(1);
  std::vector<uint8_t> bytes = picture().Bytes();
  const cv::Mat image(kScene.height(), kScene.width(), CV_8U, bytes.data());
  const cv::Size size(kGrid.columns, kGrid.rows);
  std::vector<cv::Point2f> corners;
  for (auto _ : state) {
    if (hasBoard ? !cv::findChessboardCornersSB(image, size, corners)
                 : cv::findChessboardCorners(image, size, corners))
      state.SkipWithError("wrong answer");
  }
}

BENCHMARK_CAPTURE(SearchWithOpenCv, , Board, true)
    ->Name("FindChessboard/opencv")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchWithOpenCv, , Clutter, false)
    ->Name("FindNoChessboard/opencv")
    ->Unit(benchmark::kMillisecond);

#endif

}  // namespace
}  // namespace qvl::test
