/*
 * Runs the library on eight threads at once and checks that they do not disturb one another. In
 * the first test each station calibrates, corrects, draws, saves and restores with objects of its
 * own, and records what came out as an Outcome. The same stations then run again one after
 * another, and the outcomes must be identical. The second test mixes failing and succeeding calls
 * to show that an error stays with the thread that caused it.
 */
#include <qvl/qvlio.h>

#include <array>
#include <barrier>
#include <thread>

#include "reliability/production_line.h"
#include "support/scene_fiducial.h"
#include "support/temporary_directory.h"

namespace qvl::test {
namespace {

constexpr int kThreads = 8;

// Runs body(thread) on all the threads at once.
template <class Body>
void SideBySide(Body body) {
  // The barrier holds the threads until the last has started, so that their work overlaps. It is
  // declared before the vector, whose jthreads join when destroyed, and so outlives them.
  std::barrier start(kThreads);
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      start.arrive_and_wait();
      body(thread);
      // Asked on the thread itself, since another thread would not see its errors.
      EXPECT_TRUE(NoError());
    });
  }
}

struct Outcome {
  std::vector<double> numbers;
  std::vector<uint8_t> pixels;

  // Numbers and pixels are compared exactly, without a tolerance.
  bool operator==(const Outcome&) const = default;
  void Add(Vec2 point) { numbers.insert(numbers.end(), {point.x, point.y}); }
};

// Corrects and draws, and takes the calibration through both kinds of file.
Outcome Use(QVL_ID context, QVL_ID image, const std::string& file) {
  constexpr int kWidth = 320, kHeight = 240;
  const OwnedId corrected = NewImage(kWidth, kHeight);
  Correct(image, corrected);
  QcalDraw(Q_DEFAULT, Q_NULL, corrected, Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM, Q_DEFAULT, Q_DEFAULT);
  Outcome outcome{.pixels = std::vector<uint8_t>(kWidth * kHeight)};
  QbufRead(corrected, outcome.pixels.data());

  // Both formats use the same path, so the calibration must be read back before the image is
  // exported over it.
  QcalSaveA(file.c_str(), context, Q_DEFAULT);
  outcome.Add(ToWorld(OwnedId(QcalRestoreA(file.c_str(), Q_DEFAULT, Q_DEFAULT, nullptr)), {70, 50}));
  QbufExport(file.c_str(), image, Q_QVL + Q_WITH_CALIBRATION);
  outcome.Add(ToWorld(OwnedId(QbufImport(file.c_str(), Q_QVL + Q_WITH_CALIBRATION)), {70, 50}));
  return outcome;
}

// A station has objects of its own. Its number decides its mode and its kind of grid.
Outcome RunStation(int station, const TemporaryDirectory& folder) {
  // On the first run the threads arrive here together: one renders each picture while the others
  // wait, and then all share it read-only.
  static const Scene kScene = SmallScene(25, 25, 0, 0.1, 2);
  static const Scene kLargeScene({.width = 640, .height = 512, .focal = 1100, .tiltDegrees = 20});
  static const SceneImage kBoard = Render(kScene, Chessboard(kScene.grid()), {.blur = 1});
  static const SceneImage kDots = Render(kScene, DotGrid(kScene.grid(), 14), {.blur = 1});
  static const SceneImage kCoded = Render(kLargeScene, ChessboardWithFiducial(kLargeScene.grid(), {}));

  // Stations 0 to 4 take the five modes in order, and 5 to 7 start over. Stations 6 and 7 use the
  // coded board, which wins over the dots that an even number would choose; station 5 repeats the
  // uniform mode with a chessboard.
  const int64_t mode = kAllModes[station % std::size(kAllModes)];
  const bool coded = station >= 6, dots = station % 2 == 0;
  const OwnedId image((coded ? kCoded : dots ? kDots : kBoard).ToBuffer());
  const SceneContext context = CalibratedFromPoints(mode);
  // This mode keeps its calibration from points and is merely associated with the image. The other
  // modes are calibrated again from the picture.
  if (mode == Q_3D_ROBOTICS) {
    QcalAssociate(context, image, Q_DEFAULT);
  } else if (coded) {
    QcalControlInt64(context, Q_GRID_PARTIAL, Q_ENABLE);
    QcalControlInt64(context, Q_GRID_FIDUCIAL, Q_CODE_FIDUCIAL);
    QcalGrid(context, image, 0, 0, 0, Q_UNKNOWN, Q_UNKNOWN, Q_FROM_FIDUCIAL, Q_FROM_FIDUCIAL, Q_DEFAULT,
             Q_CHESSBOARD_GRID);
  } else {
    QcalGrid(context, image, 0, 0, 0, 4, 5, 50, 50, Q_DEFAULT, dots ? Q_DOT_GRID : Q_CHESSBOARD_GRID);
  }
  EXPECT_EQ(context.Status(), Q_STATUS_CALIBRATED) << "station " << station;
  // The station number names the file, so threads that share the folder do not write over each
  // other.
  return Use(context, image, folder / std::to_string(station));
}

using Threads = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(Threads);

// The threads go first, so that they also race for whatever is created on first use.
TEST_P(Threads, CalibrateCorrectAndSaveAsEachWouldAlone) {
  const TemporaryDirectory folder;
  // Each thread writes its own element, so no lock is needed.
  std::array<Outcome, kThreads> together;
  QvlShutdown();
  SideBySide([&](int station) { together[station] = RunStation(station, folder); });
  for (int station = 0; station < kThreads; ++station)
    EXPECT_TRUE(together[station] == RunStation(station, folder)) << "station " << station;
}

TEST_F(ApiTest, EachThreadTakesItsOwnErrors) {
  SideBySide([](int thread) {
    const OwnedId image = NewImage();
    for (int round = 0; round < 200; ++round) {
      // Even threads pass a pixel size of 0 and must be refused in every round; odd ones pass 1
      // and must see no error.
      QcalUniform(image, 0, 0, thread % 2, 1, 0, Q_DEFAULT);
      ASSERT_TRUE(thread % 2 == 0 ? Refused("PixelSize should be greater than 0.") : NoError());
    }
  });
}

}  // namespace
}  // namespace qvl::test
