// How time and memory grow with the size of an image and with the number of points, on one thread.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "support/scene_calibration.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

// Measures time and peak memory of grid detection, image correction and model fitting as the input
// grows. Each benchmark prepares its inputs and a context, then hands its job to Measure, which
// runs it once to warm up, once for memory and then repeatedly for time. Memory figures come from
// the process status that Linux keeps under /proc, so they cover the whole process and depend on
// nothing else allocating meanwhile.
double ReadMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string word;
  // Stops at the field's name, which leaves its number as the next word. If the field is absent,
  // the stream has failed and the result stays 0.
  while (status >> word && word != field) {
  }
  double kibibytes = 0;
  status >> kibibytes;
  // The kernel's kB are units of 1024 bytes: 1000 of them give 1.024 megabytes.
  return kibibytes * 1024 / 1e6;
}

// Times a job, and gives the most memory that one run of it takes beyond its inputs and outputs.
template <class Job>
void Measure(benchmark::State& state, const SceneContext& context, Job job) {
  QvlSetThreadLimit(1);
  job();  // Loads the modules, and touches the outputs.
  // Hands free heap pages back to the system. Pages left over from the first run would count in
  // the starting value, and the next run could reuse them without showing any growth.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";  // Resets the peak.
  const double before = ReadMegabytes("VmRSS:");
  job();
  // The peak since the reset minus the resident memory just before the job. Exactly one run lies
  // between the two readings.
  state.counters["peak_mb"] = ReadMegabytes("VmHWM:") - before;
  for (auto _ : state)
    job();
  if (context.Status() != Q_STATUS_CALIBRATED || QvlTakeError(nullptr, 0) != 0)
    state.SkipWithError("failed");
}

// The same view of 20 x 15 points at any resolution.
Scene SceneOfWidth(int width) {
  // Multiplying before dividing keeps the integer height exact for the widths used: 1224 gives
  // 1024 and 4896 gives 4096. The focal length grows with the width, so the view stays the same.
  return Scene({.width = width,
                .height = width * 2048 / 2448,
                .focal = 0.98 * width,
                .distortion = 0.1,
                .tiltDegrees = 20,
                .rollDegrees = 5,
                .grid = {.rows = 15, .columns = 20}});
}

void FindGrid(benchmark::State& state, int64_t gridType) {
  const Scene scene = SceneOfWidth(static_cast<int>(state.range(0)));
  const GridLayout& grid = scene.grid();
  const Pattern pattern = gridType == Q_DOT_GRID ? DotGrid(grid, 5) : Chessboard(grid);
  const QVL_ID image = Render(scene, pattern, {.blur = 1, .noise = 2}).ToBuffer();
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  Measure(state, context, [&] {
    QcalGrid(context, image, 0, 0, 0, grid.rows, grid.columns, grid.rowSpacing, grid.columnSpacing, Q_DEFAULT,
             gridType);
  });
  QvlFree(image);
}

void Correct(benchmark::State& state, int64_t keepMaps) {
  const Scene scene = SceneOfWidth(static_cast<int>(state.range(0)));
  const QVL_ID source = Render(scene, Chessboard(scene.grid())).ToBuffer();
  const QVL_ID corrected = QbufCreate(Q_IMAGE, scene.width(), scene.height(), 1, 8 + Q_UNSIGNED);
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  context.Calibrate(scene.GridPoints());
  // With maps kept, the two runs before the timing loop already fill them, and the loop times
  // corrections that reuse them.
  QcalControlInt64(context, Q_KEEP_WARP_MAPS, keepMaps);
  Measure(state, context, [&] {
    QcalTransformImage(source, corrected, context, Q_DEFAULT, Q_DEFAULT, Q_OUTPUT_IMAGE + Q_FIT_INSIDE);
  });
  QvlFree(source);
  QvlFree(corrected);
}

void Fit(benchmark::State& state, int64_t mode) {
  const auto side = static_cast<int>(state.range(0));
  // The grid keeps its extent of about 240 while it gets denser: 20 a side are 12 apart, 500 a
  // side 0.48.
  const double spacing = 240.0 / side;
  const Scene scene({.distortion = 0.15, .tiltDegrees = 30, .grid = {side, side, spacing, spacing}});
  const PointPairs pairs = scene.GridPoints().WithNoise(0.1);
  const SceneContext context(mode, scene);
  Measure(state, context, [&] { context.Calibrate(pairs); });
}

void ByImageWidth(benchmark::internal::Benchmark* job) {
  // Each width doubles the one before, so the number of pixels grows fourfold per step.
  job->ArgName("width")->Arg(1224)->Arg(2448)->Arg(4896)->Unit(benchmark::kMillisecond);
}

void ByGridSide(benchmark::internal::Benchmark* job) {
  // The number of points is the square of the side: 400, 10,000 and 250,000.
  job->ArgName("side")->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(FindGrid, , Q_CHESSBOARD_GRID)->Name("Chessboard/qvl")->Apply(ByImageWidth);
BENCHMARK_CAPTURE(FindGrid, , Q_DOT_GRID)->Name("Dots/qvl")->Apply(ByImageWidth);
BENCHMARK_CAPTURE(Correct, , Q_DISABLE)->Name("FirstCorrection/qvl")->Apply(ByImageWidth);
BENCHMARK_CAPTURE(Correct, , Q_ENABLE)->Name("CachedCorrection/qvl")->Apply(ByImageWidth);
BENCHMARK_CAPTURE(Fit, , Q_PINHOLE_CAMERA)->Name("FitCamera/qvl")->Apply(ByGridSide);
BENCHMARK_CAPTURE(Fit, , Q_LINEAR_INTERPOLATION)->Name("FitInterpolation/qvl")->Apply(ByGridSide);

}  // namespace
}  // namespace qvl::test
