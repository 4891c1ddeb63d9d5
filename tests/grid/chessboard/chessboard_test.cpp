// Chessboards, from the picture to the recorded points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "board_camera.h"
#include "support/api_test.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

constexpr Exposure kExposure = {.blur = 1, .noise = 2};
constexpr double kAccuracy = 0.04;  // pixels, root mean square
constexpr std::string_view kNotFound = "Unable to accurately locate the calibration grid in the image.";
constexpr std::string_view kFullGridHint = "Verify that the whole grid is visible in the image";

Pattern Covered(const Pattern& pattern, Vec3 centre, double radius, double brightness) {
  // The closure holds copies of its arguments, so it can outlive them and one covered pattern can
  // be covered again.
  return [=](Vec2 world) {
    return Distance(world, {centre.x, centre.y}) < radius ? brightness : pattern(world);
  };
}

// Rows of small blocks, more of them than the board has squares, on everything but the board's paper.
Pattern AmongBlocks(const Pattern& board) {
  return [board](Vec2 world) {
    // World units either side of the board's centre. The board is dimmed to 0.3 here, so its paper
    // is darker than the white between the blocks, which is 1.
    if (std::abs(world.x - kBoard.Centre().x) < 100 && std::abs(world.y - kBoard.Centre().y) < 80)
      return 0.3 * board(world);
    // Blocks are 15 wide and repeat every 25. fmod keeps the sign of its argument, so the 1000 is
    // added to keep coordinates left of or above the origin positive; without it the remainder
    // would be negative there and always below 15.
    return std::fmod(world.x + 1000, 25) < 15 && std::fmod(world.y + 1000, 25) < 15 ? 0.0 : 1.0;
  };
}

// The same board as a camera sees it under every light that the search must cope with.
struct ExposedBoard {
  const char* name;
  Pattern pattern;
  Exposure exposure;
};

std::vector<ExposedBoard> ExposedBoards() {
  return {
      {"perfect", Chessboard(kBoard), {.ink = 0, .paper = 255}},
      {"blurred", Chessboard(kBoard), {.blur = 3, .noise = 2}},
      {"noisy", Chessboard(kBoard), {.blur = 1, .noise = 20}},
      {"dim", Chessboard(kBoard), {.blur = 1, .noise = 1, .ink = 10, .paper = 25}},
      {"overexposed", Chessboard(kBoard), {.blur = 2, .noise = 2, .ink = 40, .paper = 500}},
      {"negative", Chessboard(kBoard, 0.5), {.blur = 1, .ink = 220, .paper = 30}},  // with a narrow rim
      {"among blocks", AmongBlocks(Chessboard(kBoard)), kExposure},                 // in their brighter shade
  };
}

// A default object stands for a failed calibration: infinity fails any upper limit that a test
// sets. The order of the fields matters, since largest takes its default from rms.
struct Errors {
  double rms = std::numeric_limits<double>::infinity();
  double largest = rms;
};

// The tests share one path: set controls on the context, calibrate, read the recorded points back,
// and compare them with the scene that drew the picture. Controls stay in force for later
// calibrations in the same test, so a test that changes mode has to set them back itself.
class ChessboardTest : public ApiTest {
 protected:
  bool Calibrate(QVL_ID image, int64_t rows, int64_t columns, int64_t flags = 0) {
    // The image is wrapped in a temporary that ends with this statement, so callers pass a new
    // buffer for each call. Success is read from the context afterwards.
    QcalGrid(context_, OwnedId(image), 0, 0, 0, rows, columns, 20, 20, Q_DEFAULT, Q_CHESSBOARD_GRID | flags);
    return QcalInquire(context_, Q_RUN_STATUS, nullptr) == Q_STATUS_CALIBRATED;
  }

  // Partial mode stays enabled on the context after this returns. The counts are left unknown
  // because the search itself must find out how many rows and columns are visible.
  bool CalibratePartial(const SceneImage& picture) {
    QcalControlInt64(context_, Q_GRID_PARTIAL, Q_ENABLE);
    return Calibrate(picture.ToBuffer(), Q_UNKNOWN, Q_UNKNOWN);
  }

  // Makes the board's own first corner the origin.
  void HintAtOrigin(const Scene& scene) {
    QcalControlDouble(context_, Q_GRID_HINT_PIXEL_X, scene.Project({}).x);
    QcalControlDouble(context_, Q_GRID_HINT_PIXEL_Y, scene.Project({}).y);
  }

  PointPairs Recorded() const {
    const auto values = [this](int64_t type) {
      // The inquiry writes through a bare pointer, so the list must have its full length before
      // the second call.
      std::vector<double> list(QcalInquire(context_, Q_RECORD_POINT_COUNT, nullptr));
      QcalInquire(context_, type, list.data());
      return list;
    };
    PointPairs pairs = {values(Q_RECORD_PIXEL_X), values(Q_RECORD_PIXEL_Y), values(Q_RECORD_WORLD_X),
                        values(Q_RECORD_WORLD_Y)};
    // Only x and y are inquired. The board is flat, so z is filled with zeros to the same length.
    pairs.worldZ.resize(pairs.size());
    return pairs;
  }

  // How far the recorded pixels lie from where their world points truly appear.
  Errors Compare(const Scene& scene, Vec3 origin = {}, double directionY = 1) const {
    const PointPairs pairs = Recorded();
    Errors errors = {0, 0};
    for (int64_t i = 0; i < pairs.size(); ++i) {
      const Vec3 world = {origin.x + pairs.worldX[i], origin.y + directionY * pairs.worldY[i], 0};
      const double error = Distance(scene.Project(world), pairs.Pixel(i));
      errors.rms += error * error / static_cast<double>(pairs.size());
      errors.largest = std::max(errors.largest, error);
    }
    errors.rms = std::sqrt(errors.rms);
    return errors;
  }

  Errors MeasureFull(const Scene& scene, const SceneImage& picture) {
    // The hint must be on the context before the calibration runs. It settles which corner counts
    // as the first, and so lets Compare use its default origin even for a board that is turned
    // upside down.
    HintAtOrigin(scene);
    return Calibrate(picture.ToBuffer(), scene.grid().rows, scene.grid().columns) ? Compare(scene) : Errors{};
  }

  // The origin is the corner that the camera looks at.
  Errors MeasurePartial(const Scene& scene, const Pattern& pattern) {
    // The setup must have lookAt set, as it is dereferenced below. The angle hint is the camera's
    // roll with its sign reversed; it keeps the recorded x axis along the board's own rows when
    // the view is turned.
    QcalControlDouble(context_, Q_GRID_HINT_ANGLE_X, -scene.setup().rollDegrees);
    return CalibratePartial(Render(scene, pattern, kExposure)) ? Compare(scene, *scene.setup().lookAt)
                                                               : Errors{};
  }

  OwnedId context_ = NewContext(Q_PLANAR_PERSPECTIVE);
};

TEST_F(ChessboardTest, IsMeasuredAtAnyRotationAndSize) {
  const struct {
    double side, roll, tilt;
  } views[] = {{30, 0, 0}, {30, 45, 35}, {30, 100, 20}, {20, 200, 50}, {12, 290, 30}, {8, 30, 15}};
  for (const auto [side, roll, tilt] : views) {
    const Scene scene(BoardCamera(side, roll, tilt));
    EXPECT_LT(MeasureFull(scene, Render(scene, Chessboard(kBoard), kExposure)).rms, kAccuracy)
        << side << ", " << roll;
  }
}

TEST_F(ChessboardTest, IsReadFromEveryKindOfImageWithEitherDirectionOfY) {
  const Scene scene(BoardCamera(16));
  const SceneImage picture = Render(scene, Chessboard(kBoard), kExposure);
  // The same picture goes through one and three bands and both depths, so a loss in any conversion
  // shows up against the same limit.
  for (const auto& [bits, bands] : {std::pair(16, 1), {8, 3}, {16, 3}}) {
    ASSERT_TRUE(Calibrate(picture.ToBuffer(bits, bands), kBoard.rows, kBoard.columns));
    EXPECT_LT(Compare(scene).rms, kAccuracy) << bits << " bits, " << bands << " bands";
  }
  // This flag reverses the direction of the world's y axis, so the comparison has to mirror the
  // recorded y values.
  ASSERT_TRUE(Calibrate(picture.ToBuffer(), kBoard.rows, kBoard.columns, Q_Y_AXIS_COUNTER_CLOCKWISE));
  EXPECT_LT(Compare(scene, {}, -1).rms, kAccuracy);
}

// A region's pixels count from its own corner, and its rows are shorter than those of the image it lies in.
TEST_F(ChessboardTest, IsMeasuredInTheRegionThatIsGiven) {
  const Scene scene(BoardCamera(16));
  const OwnedId whole(Render(scene, Chessboard(kBoard), kExposure).ToBuffer());
  constexpr Vec2 kCorner = {9, 5};
  SceneSetup setup = scene.setup();
  // Moving the principal point by the region's corner makes this scene predict pixels as the
  // region counts them: what lies at (109, 55) in the whole image is expected at (100, 50).
  setup.principalPoint = Vec2{scene.principalPoint().x - kCorner.x, scene.principalPoint().y - kCorner.y};
  const Scene inRegion(setup);
  // A lambda, because each calibration needs a region of its own. At this size the image is 224
  // pixels square and the region 204 by 214, so it stops short of the right and bottom edges too.
  const auto region = [&] {
    return QbufRegion(whole, static_cast<int64_t>(kCorner.x), static_cast<int64_t>(kCorner.y),
                      scene.width() - 20, scene.height() - 10);
  };

  HintAtOrigin(inRegion);
  ASSERT_TRUE(Calibrate(region(), kBoard.rows, kBoard.columns));
  EXPECT_LT(Compare(inRegion).rms, kAccuracy);

  // The pixel hint set above is still in force, so the partial search also starts at the board's
  // first corner and the default origin of Compare remains right.
  QcalControlInt64(context_, Q_GRID_PARTIAL, Q_ENABLE);
  QcalControlDouble(context_, Q_GRID_HINT_ANGLE_X, -scene.setup().rollDegrees);
  ASSERT_TRUE(Calibrate(region(), Q_UNKNOWN, Q_UNKNOWN));
  EXPECT_EQ(Recorded().size(), kBoard.rows * kBoard.columns);
  EXPECT_LT(Compare(inRegion).rms, kAccuracy);
}

TEST_F(ChessboardTest, IsFoundWhateverTheExposure) {
  SceneSetup setup = BoardCamera(20);
  // The focal length stays as it was for 280 pixels, so the board keeps its size and more of its
  // surroundings come into view.
  setup.width = setup.height = 400;
  const Scene scene(setup);
  for (const auto& [name, pattern, exposure] : ExposedBoards())
    EXPECT_LT(MeasureFull(scene, Render(scene, pattern, exposure)).largest, 0.6) << name;
}

// No hint may be set in this test. Comparing with the default origin is what proves the choice of
// corner: starting from another one would put the errors at whole squares, far above the limit.
TEST_F(ChessboardTest, StartsAtTheTopLeftWithoutAHint) {
  for (const double roll : {-30, -5, 25}) {
    SceneSetup setup = BoardCamera(14, roll);
    setup.width = setup.height = 300;
    const Scene scene(setup);
    // Among the blocks only the last resort finds it.
    for (const Pattern& pattern : {Chessboard(kBoard), AmongBlocks(Chessboard(kBoard))}) {
      ASSERT_TRUE(Calibrate(Render(scene, pattern, kExposure).ToBuffer(), kBoard.rows, kBoard.columns));
      EXPECT_LT(Compare(scene).largest, 0.6) << roll;
    }
  }
}

TEST_F(ChessboardTest, GivesAHiddenCornerThePositionThatTheOthersImply) {
  const Scene scene(BoardCamera());
  // The first disc hides an inner corner, (2, 3). The second hides corner (0, 0), which is also
  // the origin and the place that the hint points to.
  for (const Vec3 centre : {kBoard.At(2.2, 3.1), kBoard.At(0.1, -0.2)}) {
    const Pattern pattern = Covered(Chessboard(kBoard), centre, 13, 0.5);
    EXPECT_LT(MeasureFull(scene, Render(scene, pattern, kExposure)).largest, 0.5) << centre.x;
  }
}

TEST_F(ChessboardTest, KeepsTheTruePositionOfACornerWhereItIsBent) {
  constexpr double kShift = 2.5;  // world units, at the first corner
  const Pattern bent = [flat = Chessboard(kBoard)](Vec2 world) {
    // At world point (2.5, 0) the exponential is 1, so the flat board is sampled at (0, 0) and its
    // first corner appears there. The shift fades with distance, to about 0.9 at 18 units and 0.05
    // at 36, so the other corners stay close to a regular grid.
    return flat({world.x - kShift * std::exp(-std::pow(Distance(world, {kShift, 0}) / 18, 2)), world.y});
  };
  const Scene scene(BoardCamera(36));
  ASSERT_TRUE(Calibrate(Render(scene, bent, kExposure).ToBuffer(), kBoard.rows, kBoard.columns));
  // A position taken from the rest of the grid would lie near the projection of (0, 0) instead and
  // miss this limit.
  EXPECT_LT(Distance(Recorded().Pixel(0), scene.Project({kShift, 0, 0})), 0.2);
}

TEST_F(ChessboardTest, IsFoundAcrossAStripeOfLight) {
  const Pattern shaded = [lit = Chessboard(kBoard)](Vec2 world) {
    // Full light falls one column to either side of the centre and 0.35 of it elsewhere, so the
    // edges of the stripe cross the board. After the dimming in AmongBlocks, paper is 0.3 inside
    // the stripe and 0.105 outside, and no single threshold against the white surroundings suits
    // both.
    return lit(world) * (std::abs(world.x - kBoard.Centre().x) < kBoard.columnSpacing ? 1 : 0.35);
  };
  SceneSetup setup = BoardCamera(14);
  setup.width = setup.height = 300;
  const Scene scene(setup);
  // Among the blocks it must grow from one patch, corner by corner.
  const SceneImage picture = Render(scene, AmongBlocks(shaded), {.blur = 1, .noise = 1, .ink = 0});
  EXPECT_LT(MeasureFull(scene, picture).largest, 0.5);
}

TEST_F(ChessboardTest, IsRefusedWhenALineIsMissing) {
  // The first column lies left of the image, then the last one right of it.
  for (const double column : {7.3, -0.3}) {
    SceneSetup setup = BoardCamera(28, 0, 0);
    // The picture is 14 squares wide, so it shows 7 squares to either side of the point looked at.
    // Looking at column 7.3 puts column 0 at 7.3 squares to the left, 0.3 outside; looking at -0.3
    // does the same to column 7 on the right. Roll, tilt and distortion are zero so that these
    // numbers hold.
    setup.lookAt = kBoard.At(2.5, column);
    setup.distortion = 0;
    EXPECT_FALSE(Calibrate(Render(Scene(setup), Chessboard(kBoard), kExposure).ToBuffer(), 6, 8));
    EXPECT_TRUE(Refused(kFullGridHint, Q_ERROR_CALIBRATION));
  }
  const SceneImage whole = Render(Scene(BoardCamera(16)), Chessboard(kBoard), kExposure);
  // Each pair asks for more lines than the 6 by 8 board has in at least one direction. The huge
  // ones also check that a count far beyond the picture's contents is refused like any other.
  const std::pair<int64_t, int64_t> counts[] = {{7, 8}, {6, 9}, {8, 10}, {3, 100000}, {900, 900}};
  for (const auto& [rows, columns] : counts) {
    EXPECT_FALSE(Calibrate(whole.ToBuffer(), rows, columns));
    EXPECT_TRUE(Refused(kNotFound, Q_ERROR_CALIBRATION)) << rows << " x " << columns;
  }
}

TEST_F(ChessboardTest, IsNotFoundWhereThereIsNone) {
  const Scene scene(BoardCamera(20));
  const Pattern blank = [](Vec2) { return 0.5; };
  // Thin bright lines that cross at every 20 units. They form a regular grid with corners, but the
  // squares do not alternate as on a chessboard.
  const Pattern tiles = [](Vec2 world) {
    return std::fmod(world.x + 1000, 20) < 3 || std::fmod(world.y + 1000, 20) < 3;
  };
  // The first two pictures are extremes of size, one pixel and two rows, which leave no room for a
  // corner's surroundings.
  const SceneImage pictures[] = {{1, 1, {128}},
                                 {300, 2, std::vector<float>(600, 40)},
                                 Render(scene, blank),
                                 Render(scene, blank, {.noise = 60}),
                                 Render(scene, DotGrid(kBoard, 7), kExposure),
                                 Render(scene, tiles, kExposure),
                                 Render(scene, AmongBlocks(blank), kExposure)};
  for (const SceneImage& picture : pictures) {
    // CalibratePartial left partial mode enabled in the previous round, and the first check needs
    // it off.
    QcalControlInt64(context_, Q_GRID_PARTIAL, Q_DISABLE);
    EXPECT_FALSE(Calibrate(picture.ToBuffer(), 3, 3));
    EXPECT_TRUE(Refused(kNotFound, Q_ERROR_CALIBRATION));

    EXPECT_FALSE(CalibratePartial(picture));
    // The advice to show the whole grid would be wrong for a partial search, so the message must
    // come without it.
    EXPECT_THAT(TakeError().text, AllOf(testing::HasSubstr(std::string(kNotFound)),
                                        Not(testing::HasSubstr(std::string(kFullGridHint)))));
  }
}

TEST_F(ChessboardTest, KeepsEveryCornerInItsPlaceWhenCutAndCovered) {
  constexpr GridLayout kLarge = {.rows = 16, .columns = 12};
  // The larger disc hides several neighbouring corners, so the search has to number the corners
  // beyond it correctly by going round.
  const Pattern pattern =
      Covered(Covered(Chessboard(kLarge), kLarge.At(5.3, 4.6), 26, 0.6), kLarge.At(10.5, 9.2), 11, 0);
  for (const auto& [side, roll] : {std::pair(24, 0), {20, 130}, {9, 250}}) {
    SceneSetup setup = BoardCamera(side, roll);
    setup.grid = kLarge;
    // The view is about 14 squares across and the grid has 16 rows, so part of it is cut off.
    // Corner (8, 8) becomes the origin.
    setup.lookAt = kLarge.At(8, 8);
    // Squares are at least about 9 pixels wide here, so even one corner numbered a row or column
    // wrong would exceed this limit.
    EXPECT_LT(MeasurePartial(Scene(setup), pattern).largest, 0.7) << side;
    EXPECT_GT(Recorded().size(), 100) << side;
  }
}

TEST_F(ChessboardTest, LosesWhatSticksOutOfARectangleUnlessItsShapeIsFree) {
  // Two more corners continue the middle rows to the right.
  const Pattern board = [plain = Chessboard(kBoard), wide = Chessboard({.rows = 6, .columns = 9})](
                            Vec2 world) { return world.y > 20 && world.y < 80 ? wide(world) : plain(world); };
  SceneSetup setup = BoardCamera(20);
  setup.lookAt = kBoard.At(3, 4);
  // The plain board has 6 x 8 = 48 corners. The wider strip, between y = 20 and 80, completes only
  // the corners at y = 40 and 60 in a ninth column, which makes 50. A rectangle cannot include
  // them without gaps and drops both.
  for (const auto& [shape, count] : {std::pair(Q_RECTANGLE, 48), {Q_FREE_SHAPE, 50}}) {
    QcalControlInt64(context_, Q_GRID_SHAPE, shape);
    EXPECT_LT(MeasurePartial(Scene(setup), board).rms, kAccuracy);
    EXPECT_EQ(Recorded().size(), count);
  }
}

TEST_F(ChessboardTest, DoesNotDependOnTheNumberOfThreads) {
  const SceneImage picture = Render(Scene(BoardCamera(16)), Chessboard(kBoard), kExposure);
  // The limit is not tied to the context, so it outlasts this fixture unless it is set back. The
  // next check is an EXPECT, not an ASSERT, so that a failure still reaches the call that sets it
  // to 0.
  QvlSetThreadLimit(1);
  EXPECT_TRUE(CalibratePartial(picture));
  const PointPairs alone = Recorded();
  QvlSetThreadLimit(0);
  ASSERT_TRUE(CalibratePartial(picture));
  // Exact equality is meant: sums taken in an order that depends on the threads would already
  // differ in the last digits.
  EXPECT_EQ(Recorded().pixelX, alone.pixelX);
  EXPECT_EQ(Recorded().pixelY, alone.pixelY);
}

// The corners of these boards were recorded once. A change that only makes the search faster keeps them.
struct PinnedBoard {
  // The key under which the corners are stored, so it must be unique among the boards and fit on
  // one line.
  std::string name;
  SceneSetup setup;
  Pattern pattern;
  Exposure exposure = kExposure;
  bool partial = false;
  int64_t shape = Q_RECTANGLE;
};

std::vector<PinnedBoard> PinnedBoards() {
  std::vector<PinnedBoard> boards;
  for (const auto& [side, roll, tilt] : {std::tuple(30.0, 0.0, 0.0),
                                         {30, 45, 35},
                                         {30, 100, 20},
                                         {20, 200, 50},
                                         {12, 290, 30},
                                         {8, 30, 15},
                                         {16, 10, 25},
                                         {28, 10, 25}}) {
    // The stream writes 30.0 as "30", while std::to_string below writes a roll of -30 as
    // "-30.000000". The names are looked up as text, so a change of formatting or of a number's
    // type loses the stored corners.
    std::ostringstream name;
    name << "side " << side << " roll " << roll << " tilt " << tilt;
    boards.push_back({name.str(), BoardCamera(side, roll, tilt), Chessboard(kBoard)});
  }
  SceneSetup small = BoardCamera(20);
  small.width = small.height = 400;
  for (const auto& [name, pattern, exposure] : ExposedBoards())
    boards.push_back({name, small, pattern, exposure});
  for (const double roll : {-30, -5, 25}) {
    SceneSetup setup = BoardCamera(14, roll);
    setup.width = setup.height = 300;
    boards.push_back({"plain, roll " + std::to_string(roll), setup, Chessboard(kBoard)});
    boards.push_back({"among blocks, roll " + std::to_string(roll), setup, AmongBlocks(Chessboard(kBoard))});
  }
  for (const Vec3 centre : {kBoard.At(2.2, 3.1), kBoard.At(0.1, -0.2)})
    boards.push_back({"covered at " + std::to_string(centre.x), BoardCamera(),
                      Covered(Chessboard(kBoard), centre, 13, 0.5)});
  SceneSetup striped = BoardCamera(14);
  striped.width = striped.height = 300;
  const Pattern shaded = [lit = Chessboard(kBoard)](Vec2 world) {
    return lit(world) * (std::abs(world.x - kBoard.Centre().x) < kBoard.columnSpacing ? 1 : 0.35);
  };
  boards.push_back({"stripe of light", striped, AmongBlocks(shaded), {.blur = 1, .noise = 1, .ink = 0}});

  boards.push_back({"partial, side 16", BoardCamera(16), Chessboard(kBoard), kExposure, true});
  constexpr GridLayout kLarge = {.rows = 16, .columns = 12};
  const Pattern cut =
      Covered(Covered(Chessboard(kLarge), kLarge.At(5.3, 4.6), 26, 0.6), kLarge.At(10.5, 9.2), 11, 0);
  // These sides are integers, so the names end in "24", "20" and "9" without decimals.
  for (const auto& [side, roll] : {std::pair(24, 0), {20, 130}, {9, 250}}) {
    SceneSetup setup = BoardCamera(side, roll);
    setup.grid = kLarge;
    setup.lookAt = kLarge.At(8, 8);
    boards.push_back({"partial, cut, side " + std::to_string(side), setup, cut, kExposure, true});
  }
  const Pattern wide = [plain = Chessboard(kBoard), wider = Chessboard({.rows = 6, .columns = 9})](
                           Vec2 world) { return world.y > 20 && world.y < 80 ? wider(world) : plain(world); };
  SceneSetup widened = BoardCamera(20);
  widened.lookAt = kBoard.At(3, 4);
  boards.push_back({"partial, wider rows", widened, wide, kExposure, true});
  boards.push_back({"partial, wider rows, free shape", widened, wide, kExposure, true, Q_FREE_SHAPE});

  constexpr GridLayout kVideo = {.rows = 15, .columns = 20};
  const SceneSetup video = {.width = 2448,
                            .height = 2048,
                            .focal = 2400,
                            .distortion = 0.1,
                            .tiltDegrees = 20,
                            .rollDegrees = 5,
                            .grid = kVideo};
  boards.push_back({"2448 x 2048", video, Chessboard(kVideo)});
  boards.push_back({"2448 x 2048, partial", video, Chessboard(kVideo), kExposure, true});
  return boards;
}

using PinnedCorners = std::map<std::string, std::vector<double>>;  // pixel x, y and world x, y of each

// A line that starts with "board " opens a list under the rest of its text, and the numbers on the
// following lines are added to it. Numbers before the first such line are ignored, and a file that
// cannot be opened gives an empty map.
PinnedCorners ReadPinnedCorners(const std::string& path) {
  PinnedCorners pinned;
  std::ifstream file(path);
  std::string line;
  std::vector<double>* values = nullptr;
  while (std::getline(file, line)) {
    if (line.starts_with("board ")) {
      // The pointer stays valid while further boards are added, because a std::map does not move
      // its elements.
      values = &pinned[line.substr(6)];
      continue;
    }
    std::istringstream words(line);
    for (double value; values != nullptr && words >> value;)
      values->push_back(value);
  }
  return pinned;
}

TEST_F(ChessboardTest, FindsThePinnedCornersOnAnyNumberOfThreads) {
  const std::string path = std::string(QVL_TEST_SOURCE_DIR) + "/pinned_corners.txt";
  // Setting the variable to any value, even an empty one, turns on rewriting.
  const char* const rewrite = std::getenv("QVL_REWRITE_PINNED_CORNERS");
  const PinnedCorners pinned = ReadPinnedCorners(path);
  PinnedCorners found;
  for (const PinnedBoard& board : PinnedBoards()) {
    const Scene scene(board.setup);
    const SceneImage picture = Render(scene, board.pattern, board.exposure);
    QcalControlInt64(context_, Q_GRID_PARTIAL, board.partial ? Q_ENABLE : Q_DISABLE);
    QcalControlInt64(context_, Q_GRID_SHAPE, board.shape);
    // One thread comes first because its result is what gets stored, and what the second run is
    // held against when rewriting.
    for (const int64_t threads : {1, 0}) {
      QvlSetThreadLimit(threads);
      const bool calibrated = board.partial
                                  ? Calibrate(picture.ToBuffer(), Q_UNKNOWN, Q_UNKNOWN)
                                  : Calibrate(picture.ToBuffer(), scene.grid().rows, scene.grid().columns);
      ASSERT_TRUE(calibrated) << board.name;
      const PointPairs pairs = Recorded();
      std::vector<double> values;
      for (int64_t i = 0; i < pairs.size(); ++i)
        values.insert(values.end(), {pairs.pixelX[i], pairs.pixelY[i], pairs.worldX[i], pairs.worldY[i]});
      if (threads == 1)
        found[board.name] = values;
      // When rewriting, the stored corners are not consulted, so a new board or an absent file
      // does no harm. Otherwise at() throws for a board that has no entry.
      const std::vector<double>& expected = rewrite != nullptr ? found[board.name] : pinned.at(board.name);
      // Equal lengths must be certain before the loop below indexes both lists.
      ASSERT_EQ(values.size(), expected.size()) << board.name << ", threads " << threads;
      for (size_t i = 0; i < values.size(); ++i)
        ASSERT_NEAR(values[i], expected[i], 1e-9) << board.name << ", threads " << threads << ", value " << i;
    }
    QcalControlInt64(context_, Q_GRID_SHAPE, Q_RECTANGLE);
  }
  QvlSetThreadLimit(0);
  if (rewrite == nullptr)
    return;
  // The file is opened for writing only after all boards have been found alike on both thread
  // settings; a failed ASSERT returns earlier and leaves the old contents in place.
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  for (const auto& [name, values] : found) {
    std::fprintf(file, "board %s\n", name.c_str());
    // Each corner takes four values, hence the step. 17 significant digits are enough to read back
    // exactly the same double.
    for (size_t i = 0; i < values.size(); i += 4)
      std::fprintf(file, "%.17g %.17g %.17g %.17g\n", values[i], values[i + 1], values[i + 2], values[i + 3]);
  }
  std::fclose(file);
  // Reported as skipped, because a run that writes the corners has not compared them with the
  // stored ones.
  GTEST_SKIP() << "written anew: " << path;
}

}  // namespace
}  // namespace qvl::test
