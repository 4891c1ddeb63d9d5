// Calibrating from a picture of 20 x 15 corners, and giving up on a picture without a board, on 1 thread
// and 8.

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

// Times the search for a chessboard in two rendered pictures, one with a board and one with
// clutter, and checks that each search gives the expected answer. Search and SearchWithOpenCv
// receive the picture as a function, so that rendering waits until a benchmark first asks for it
// and is then shared by the later ones. The thread count comes from the benchmark's argument, set
// through OnOneAndEightThreads.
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
  // Two sines sum to between -2 and 2. Adding 2, rounding and dividing by 4 leaves five flat greys
  // from 0 to 1: a sum of 0.6 gives 2.6, then 3, then 0.75. Flat patches with sharp borders offer
  // a corner finder plenty of false candidates.
  const auto patches = [](Vec2 world) {
    const double waves =
        std::sin(world.x / 7 + 3 * std::sin(world.y / 23)) + std::sin(world.y / 5 + world.x / 31);
    return std::round(waves + 2) / 4;
  };
  static const SceneImage picture = Render(kScene, patches, {.blur = 1});
  return picture;
}

void Search(benchmark::State& state, const SceneImage& (*picture)(), bool hasBoard, bool partial) {
  QvlSetThreadLimit(state.range(0));
  QvlSetErrorHandler(nullptr, nullptr);
  const SceneContext context(Q_PLANAR_PERSPECTIVE, kScene);
  QcalControlInt64(context, Q_GRID_PARTIAL, partial ? Q_ENABLE : Q_DISABLE);
  const QVL_ID image = picture().ToBuffer();
  for (auto _ : state) {
    // A partial search isn't told the size of the board, so it gets Q_UNKNOWN for both counts.
    QcalGrid(context, image, 0, 0, 0, partial ? Q_UNKNOWN : kGrid.rows, partial ? Q_UNKNOWN : kGrid.columns,
             kGrid.rowSpacing, kGrid.columnSpacing, Q_DEFAULT, Q_CHESSBOARD_GRID);
    // For the clutter, the right answer is a context that does not end up calibrated.
    if ((context.Status() == Q_STATUS_CALIBRATED) != hasBoard)
      state.SkipWithError("wrong answer");
  }
  QvlFree(image);
  QvlSetThreadLimit(0);
}

// Real time is what counts here: the CPU time of the calling thread would miss work done on the
// other threads.
void OnOneAndEightThreads(benchmark::internal::Benchmark* job) {
  job->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The case name in the macro is left empty because Name replaces the generated name anyway.
BENCHMARK_CAPTURE(Search, , Board, true, false)->Name("FindChessboard/qvl")->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(Search, , Board, true, true)
    ->Name("FindPartialChessboard/qvl")
    ->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(Search, , Clutter, false, false)->Name("FindNoChessboard/qvl")->Apply(OnOneAndEightThreads);

#ifdef QVL_HAVE_OPENCV

// The yardstick is the accurate finder; the classic one gives up sooner, and is timed beside it.
void SearchWithOpenCv(benchmark::State& state, const SceneImage& (*picture)(), bool hasBoard, bool classic) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  std::vector<uint8_t> bytes = picture().Bytes();
  // The matrix borrows the bytes without copying them, so the vector has to outlive it. Rows are
  // taken to follow each other without padding.
  const cv::Mat image(kScene.height(), kScene.width(), CV_8U, bytes.data());
  // OpenCV wants the width first: 20 columns, then 15 rows.
  const cv::Size size(kGrid.columns, kGrid.rows);
  std::vector<cv::Point2f> corners;
  for (auto _ : state) {
    const bool found = classic ? cv::findChessboardCorners(image, size, corners)
                               : cv::findChessboardCornersSB(image, size, corners);
    if (found != hasBoard)
      state.SkipWithError("wrong answer");
  }
}

BENCHMARK_CAPTURE(SearchWithOpenCv, , Board, true, false)
    ->Name("FindChessboard/opencv")
    ->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(SearchWithOpenCv, , Clutter, false, false)
    ->Name("FindNoChessboard/opencv")
    ->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(SearchWithOpenCv, , Board, true, true)
    ->Name("FindChessboardClassic/opencv")
    ->Apply(OnOneAndEightThreads);
BENCHMARK_CAPTURE(SearchWithOpenCv, , Clutter, false, true)
    ->Name("FindNoChessboardClassic/opencv")
    ->Apply(OnOneAndEightThreads);

#endif

}  // namespace
}  // namespace qvl::test
