// Chessboards with a fiducial, from the picture to the calibration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/objects.h"
#include "support/api_test.h"
#include "support/scene_fiducial.h"

namespace qvl::test {
namespace {

constexpr GridLayout kBoard = {.rows = 13, .columns = 17};
constexpr double kPixelTolerance = 0.7;  // a wrong label is off by a square, some 40 pixels

// It sees the middle of the board, whose sides are beyond the image's.
Scene Camera(double rollDegrees = 10, const GridLayout& board = kBoard) {
  return Scene({.width = 400,
                .height = 320,
                .focal = 600,
                .distortion = 0.1,
                .distance = 280,
                .tiltDegrees = 25,
                .rollDegrees = rollDegrees,
                .grid = board});
}

Fiducial InTheMiddle(const std::string& text = "323625755") { return {.text = text, .column = 7, .row = 5}; }

// Reflects a point left to right about the board's centre line. Applied twice it gives the point
// back, so it serves in both directions.
Vec3 Mirror(Vec3 point) { return {2 * kBoard.Centre().x - point.x, point.y, 0}; }

// Looks up the pattern at the reflected place, which shows it mirrored. The reflection of x = 0 is
// twice the centre's x, so subtracting from it reflects any x. The pattern is captured by value,
// since the result outlives the argument.
Pattern Mirrored(const Pattern& pattern) {
  return [pattern, right = Mirror({}).x](Vec2 world) { return pattern({right - world.x, world.y}); };
}

// Blank paper over one corner of the board.
Pattern Smudged(const Pattern& pattern, int row, int column) {
  return [pattern, corner = kBoard.At(row, column)](Vec2 world) {
    const double x = world.x - corner.x, y = world.y - corner.y;
    // Within 6 world units of the corner the paper is blank, which hides that corner from the
    // finder; elsewhere the pattern goes through unchanged, so smudges can be nested.
    return x * x + y * y < 6 * 6 ? 1 : pattern(world);
  };
}

// By default both spacings come from the fiducial, and a test names only what it overrides.
struct Request {
  Vec2 offset;
  double rowSpacing = Q_FROM_FIDUCIAL;
  double columnSpacing = Q_FROM_FIDUCIAL;
  int64_t gridType = Q_CHESSBOARD_GRID;
};

class FiducialBoard : public ApiTest {
 protected:
  // Partial grids are enabled because the camera never sees the whole board. The context is made
  // by its member initialiser, which runs before this body.
  FiducialBoard() {
    QcalControlInt64(context_, Q_GRID_PARTIAL, Q_ENABLE);
    QcalControlInt64(context_, Q_GRID_FIDUCIAL, Q_CODE_FIDUCIAL);
  }

  // Renders the scene with some blur and noise, runs the grid calibration on it and reads the
  // outcome back from the context, where the recorded points can then be inquired.
  bool Calibrate(const Scene& scene, const Pattern& pattern, const Request& request = {}) {
    const OwnedId image(Render(scene, pattern, {.blur = 0.7, .noise = 2}).ToBuffer());
    QcalGrid(context_, image, request.offset.x, request.offset.y, 0, Q_UNKNOWN, Q_UNKNOWN, request.rowSpacing,
             request.columnSpacing, Q_DEFAULT, request.gridType);
    return Integer(Q_RUN_STATUS) == Q_STATUS_CALIBRATED;
  }

  int64_t Integer(int64_t type) const { return QcalInquire(context_, type, nullptr); }

  // The count must match what the inquiry delivers for this type, because the call receives only
  // the pointer.
  std::vector<double> Values(int64_t type, int64_t count) const {
    std::vector<double> values(count);
    QcalInquire(context_, type, values.data());
    return values;
  }

  // The buffer starts zeroed and the string ends at the first zero. The longest text used here has
  // 18 characters, well within 32.
  std::u16string Text(int64_t type) const {
    char16_t text[32] = u"";
    QcalInquire(context_, type, text);
    return text;
  }

  // `onBoard` takes a recorded world point to where it is printed.
  template <typename OnBoard>
  void ExpectPointsWherePrinted(const Scene& scene, const OnBoard& onBoard) const {
    // Takes each recorded world point to its printed place, projects that through the scene and
    // compares it with the recorded pixel. A label that is off by a square thus shows up as a
    // large pixel distance.
    const int64_t count = Integer(Q_RECORD_POINT_COUNT);
    const PointPairs points = {Values(Q_RECORD_PIXEL_X, count), Values(Q_RECORD_PIXEL_Y, count),
                               Values(Q_RECORD_WORLD_X, count), Values(Q_RECORD_WORLD_Y, count),
                               std::vector<double>(count)};
    double worst = 0;
    for (int64_t i = 0; i < count; ++i)
      worst = std::max(worst, Distance(scene.Project(onBoard(points.World(i))), points.Pixel(i)));
    // Without a minimum count, an empty record would pass with a worst distance of 0.
    EXPECT_GT(count, 45);
    EXPECT_LT(worst, kPixelTolerance);
  }

  OwnedId context_ = NewContext(Q_LINEAR_INTERPOLATION);
};

struct BlockSize {
  int width, height;
};

class FiducialBlock : public FiducialBoard, public testing::WithParamInterface<BlockSize> {};

INSTANTIATE_TEST_SUITE_P(, FiducialBlock,
                         testing::Values(BlockSize{2, 2}, BlockSize{3, 2}, BlockSize{2, 3}, BlockSize{3, 3}),
                         [](const auto& size) {
                           // Names the instances by size, such as 3x2, width first.
                           return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

TEST_P(FiducialBlock, GivesThePrintedCoordinatesHoweverTheBoardLies) {
  Fiducial fiducial = InTheMiddle();
  fiducial.width = GetParam().width;
  fiducial.height = GetParam().height;
  // With four block sizes, four turns and two sides of the paper, 32 boards are calibrated in all.
  for (const int quarterTurns : {0, 1, 2, 3}) {
    for (const bool mirrored : {false, true}) {
      // Alternating, so that over all sizes each way of lying is seen with both inks.
      fiducial.negative = (quarterTurns + mirrored + fiducial.width + fiducial.height) % 2 == 1;
      SCOPED_TRACE(testing::Message() << quarterTurns << " quarter turns, mirrored " << mirrored);
      // The camera rolls while the board stays, so the expected world coordinates are the same for
      // all turns.
      const Scene scene = Camera(10 + 90 * quarterTurns);
      const Pattern board = ChessboardWithFiducial(kBoard, fiducial);
      ASSERT_TRUE(Calibrate(scene, mirrored ? Mirrored(board) : board));
      // The recorded coordinates are those of the board as designed; on mirrored paper such a
      // point is found at its reflection.
      ExpectPointsWherePrinted(scene, [&](Vec3 world) { return mirrored ? Mirror(world) : world; });
      EXPECT_EQ(Integer(Q_RECORD_FIDUCIAL_FLAG), mirrored ? Q_FIDUCIAL_MIRRORED : Q_FIDUCIAL_UNMIRRORED);
    }
  }
}

TEST_F(FiducialBoard, RecordsWhatTheFiducialSays) {
  constexpr GridLayout kOblongSquares = {.rows = 13, .columns = 17, .rowSpacing = 18.5, .columnSpacing = 21};
  Fiducial fiducial = InTheMiddle("8876210185007995 A");  // its origin lies far outside the board
  fiducial.width = fiducial.height = 3;
  const Scene scene = Camera(100, kOblongSquares);
  ASSERT_TRUE(Calibrate(scene, ChessboardWithFiducial(kOblongSquares, fiducial)));

  // The origin is 500 columns to the right and 490 rows above the board's own. The block's corner
  // at column 7, row 5 is therefore recorded at column 7 - 500 = -493 and row 5 + 490 = 495.
  ExpectPointsWherePrinted(scene, [](Vec3 world) { return Vec3{world.x + 500 * 21, world.y - 490 * 18.5}; });
  EXPECT_EQ(Inquire(context_, Q_RECORD_COLUMN_SPACING), 21);
  EXPECT_EQ(Inquire(context_, Q_RECORD_ROW_SPACING), 18.5);
  EXPECT_EQ(Integer(Q_RECORD_UNIT), Q_UNIT_INCH);
  EXPECT_EQ(Text(Q_RECORD_UNIT_NAME), u"in");
  EXPECT_EQ(Integer(Q_RECORD_FIDUCIAL), Q_CODE_FIDUCIAL);
  EXPECT_EQ(Text(Q_RECORD_FIDUCIAL_TEXT), u"8876210185007995 A");

  // The outline runs clockwise, from the corner that comes first in the image's own axes.
  const std::vector<double> outline = Values(Q_RECORD_FIDUCIAL_OUTLINE, 8);
  for (int i = 0; i < 4; ++i) {
    // Under a roll of 100 degrees the reported outline starts one corner earlier than the printed
    // one: reported 0, 1, 2, 3 are printed 3, 0, 1, 2. The eight values are x and y in turn.
    const Vec2 printed = scene.Project(fiducial.Outline(kOblongSquares)[(i + 3) % 4]);
    EXPECT_LT(Distance(printed, Vec2{outline[2 * i], outline[2 * i + 1]}), kPixelTolerance) << i;
  }
}

// An offset or a spacing given as an argument has to work together with what the fiducial supplies
// for the rest.
TEST_F(FiducialBoard, CombinesWithTheArguments) {
  Fiducial fiducial = InTheMiddle("00962");  // no unit, and the origin at the block
  fiducial.width = 3;
  fiducial.shape = SymbolShape::Oblong;
  const Pattern board = Mirrored(ChessboardWithFiducial(kBoard, fiducial));
  const Request requests[] = {
      {.offset = {3, -4}, .rowSpacing = 5},
      {.columnSpacing = 7, .gridType = Q_CHESSBOARD_GRID + Q_Y_AXIS_COUNTER_CLOCKWISE},
  };
  // The steps in x and y that each request should yield: 20 comes from the fiducial, 5 and 7 from
  // the arguments, and the counter-clockwise Y axis makes the second row step negative.
  const Vec2 steps[] = {{20, 5}, {7, -20}};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Calibrate(Camera(), board, requests[i]));
    ExpectPointsWherePrinted(Camera(), [&](Vec3 world) {
      // Undoes offset and step to get the cell. In the first request the world point (23, 1) is
      // column 7 + (23 - 3) / 20 = 8 and row 5 + (1 + 4) / 5 = 6, which is then reflected, as the
      // board is mirrored.
      return Mirror(kBoard.At(fiducial.row + (world.y - requests[i].offset.y) / steps[i].y,
                              fiducial.column + (world.x - requests[i].offset.x) / steps[i].x));
    });
    EXPECT_EQ(Integer(Q_RECORD_UNIT), Q_UNKNOWN);
  }
}

TEST_F(FiducialBoard, PassesOverAHoleWithoutACode) {
  // The smudged corner leaves a gap closer to the board's middle than the fiducial, so a search
  // that starts centrally meets the gap first and has to go on after finding no code.
  const Fiducial offCentre = {.text = "323625954", .column = 9, .row = 4};
  ASSERT_TRUE(Calibrate(Camera(), Smudged(ChessboardWithFiducial(kBoard, offCentre), 6, 7)));
  ExpectPointsWherePrinted(Camera(), std::identity());
}

// The corners that are left frame a block of 3 x 2, whose origin corner is a square away from the true one.
TEST_F(FiducialBoard, RefusesABlockWhoseCornerIsHidden) {
  // Accepting that block would shift the labels by a square without any sign of it, so the whole
  // calibration must be refused.
  EXPECT_FALSE(
      Calibrate(Camera(), Smudged(Smudged(ChessboardWithFiducial(kBoard, InTheMiddle()), 5, 7), 6, 7)));
  EXPECT_TRUE(Refused("Grid fiducial not found.", Q_ERROR_CALIBRATION));
}

TEST_F(FiducialBoard, SaysWhyAFiducialIsOfNoUse) {
  // The smudge makes a later candidate, which must not hide what was wrong with the text.
  const auto board = [](const char* text) {
    return Smudged(ChessboardWithFiducial(kBoard, InTheMiddle(text)), 5, 11);
  };
  const std::pair<Pattern, const char*> cases[] = {
      {Chessboard(kBoard), "Grid fiducial not found."},
      {Smudged(Chessboard(kBoard), 6, 8), "Grid fiducial not found."},
      {board("A12"), "The string encoded in the grid fiducial must begin with digits."},
      {board("01362"), "The encoding version of the grid fiducial is unknown."},
      {board("96362"), "The string encoded in the grid fiducial is invalid."},
      {board("32362"), "The string encoded in the grid fiducial is too short."},
      {board("00360"),
       "Q_FROM_FIDUCIAL cannot be used because the grid fiducial has no spacing information."},
  };
  // Taken once the context exists, so after the seven failures an equal count means that none of
  // them left an object behind.
  const int64_t objects = core::LiveObjectCount();
  for (const auto& [pattern, message] : cases) {
    EXPECT_FALSE(Calibrate(Camera(), pattern));
    EXPECT_TRUE(Refused(message, Q_ERROR_CALIBRATION));
    // A failure must also leave the context without a usable result: the status says so and
    // nothing is recorded.
    EXPECT_EQ(Integer(Q_RUN_STATUS), Q_STATUS_GRID_NOT_FOUND);
    EXPECT_EQ(Integer(Q_RECORD_COUNT), 0);
  }
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

}  // namespace
}  // namespace qvl::test
