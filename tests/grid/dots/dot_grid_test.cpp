// Grids of dots, from the picture to the recorded points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/api_test.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

constexpr GridLayout kGrid = {.rows = 6, .columns = 8};
constexpr double kRadius = 5.5;
constexpr double kAccuracy = 0.06;  // pixels, root mean square
// Infinity is below no limit, so a grid that was not found fails every comparison of its error.
constexpr double kNotFound = std::numeric_limits<double>::infinity();
constexpr Exposure kExposure = {.blur = 1, .noise = 2};

Scene Camera(double roll = 0, double tilt = 20, const GridLayout& grid = kGrid) {
  return Scene({.width = 480,
                .height = 440,
                .focal = 600,
                .distortion = 0.2,
                .distance = 330,
                .tiltDegrees = tilt,
                .rollDegrees = roll,
                .grid = grid});
}

// The pattern is captured by value because the result outlives the arguments. The disc added last
// covers those before it, and a brightness of 1 paints paper over a dot.
Pattern WithDisc(const Pattern& pattern, Vec2 centre, double radius, double brightness = 0) {
  return [=](Vec2 world) { return Distance(world, centre) < radius ? brightness : pattern(world); };
}

// Strays like the dots and unlike them; one lies between dots and one continues a row.
Pattern Cluttered(Pattern pattern) {
  // The dots cover 0 to 140 in x and 0 to 100 in y, 20 apart. (-20, 40) continues the third row to
  // the left, and the other three lie outside at no dot's place. Below, (50, 50) is the small one
  // between four dots and (10, 128) the one of twice the radius.
  for (const Vec2 centre : {Vec2{-20, 40}, {47, -24}, {165, 71}, {90, 122}})
    pattern = WithDisc(pattern, centre, kRadius);
  return WithDisc(WithDisc(pattern, {50, 50}, 3), {10, 128}, 11);
}

// The light falls off to this share at the right.
SceneImage Shaded(SceneImage image, double share) {
  // The remainder is the pixel's column. The factor falls from 1 at the left by a power: with a
  // share of 0.5 it is 0.71 in the middle.
  for (size_t i = 0; i < image.grey.size(); ++i)
    image.grey[i] *= static_cast<float>(std::pow(share, static_cast<double>(i % image.width) / image.width));
  return image;
}

class DotGridTest : public ApiTest {
 protected:
  // The answer is the context's status after the call, so one context can serve several pictures
  // in turn. The spacing is 20 both ways, as in the rendered grids.
  bool Calibrate(const SceneImage& picture, int64_t rows, int64_t columns, int64_t type = Q_DEFAULT) {
    const OwnedId image(picture.ToBuffer());
    QcalGrid(context_, image, 0, 0, 0, rows, columns, 20, 20, Q_DEFAULT, type);
    return QcalInquire(context_, Q_RUN_STATUS, nullptr) == Q_STATUS_CALIBRATED;
  }

  std::vector<double> Recorded(int64_t type) const {
    // The library writes as many values as there are points, so the count is asked first and gives
    // the size.
    std::vector<double> values(QcalInquire(context_, Q_RECORD_POINT_COUNT, nullptr));
    QcalInquire(context_, type, values.data());
    return values;
  }

  // Between the recorded pixels and those of their world points, with a hint at the true origin.
  double Error(const Scene& scene, const SceneImage& picture, int64_t type = Q_DEFAULT) {
    // A grid of equal dots looks the same after half a turn. The hint tells which corner is the
    // first; without it an exactly measured grid could be numbered from the opposite one and show
    // errors of many pixels. It has to be set before the grid is searched.
    QcalControlDouble(context_, Q_GRID_HINT_PIXEL_X, scene.Project({}).x);
    QcalControlDouble(context_, Q_GRID_HINT_PIXEL_Y, scene.Project({}).y);
    if (!Calibrate(picture, scene.grid().rows, scene.grid().columns, type))
      return kNotFound;
    const PointPairs points = {Recorded(Q_RECORD_PIXEL_X), Recorded(Q_RECORD_PIXEL_Y),
                               Recorded(Q_RECORD_WORLD_X), Recorded(Q_RECORD_WORLD_Y),
                               Recorded(Q_RECORD_WORLD_Z)};
    // With no points at all this ends as 0 / 0, which is not less than any limit, so the test
    // would fail and not pass.
    double sum = 0;
    for (int64_t i = 0; i < points.size(); ++i)
      sum += std::pow(Distance(points.Pixel(i), scene.Project(points.World(i))), 2);
    return std::sqrt(sum / static_cast<double>(points.size()));
  }

  // A refusal takes three things: no calibration, the status for a grid not found and the error
  // with its message. Failing for another reason does not count.
  testing::AssertionResult IsRefused(const SceneImage& picture, int64_t rows, int64_t columns,
                                     int64_t type = Q_DEFAULT) {
    if (Calibrate(picture, rows, columns, type))
      return testing::AssertionFailure() << "found " << rows << " x " << columns;
    EXPECT_EQ(QcalInquire(context_, Q_RUN_STATUS, nullptr), Q_STATUS_GRID_NOT_FOUND);
    return Refused("Cannot find the right number of rows and/or columns in the source image.",
                   Q_ERROR_CALIBRATION);
  }

  // Each test gets a new fixture and so a new context; hints and polarities set in one test do not
  // reach the next.
  OwnedId context_ = NewContext(Q_PLANAR_PERSPECTIVE);
};

TEST_F(DotGridTest, IsMeasuredAtAnyRotationWithTiltStraysAndUnevenLight) {
  // Changes with each roll: the dots are bright at 0, 100 and 235 and dark at 45, 160 and 290.
  bool bright = false;
  for (const double roll : {0, 45, 100, 160, 235, 290}) {
    bright = !bright;
    const Scene scene = Camera(roll, 45);
    const Exposure exposure = {
        .blur = 1, .noise = 2, .ink = bright ? 220.0 : 30, .paper = bright ? 30.0 : 220};
    const SceneImage picture = Shaded(Render(scene, Cluttered(DotGrid(kGrid, kRadius)), exposure), 0.5);
    EXPECT_LT(Error(scene, picture), kAccuracy) << roll;
    EXPECT_LT(Error(scene, picture, Q_DOT_GRID | Q_PLAIN_DOT_SEARCH), kAccuracy) << roll << ", plain";
  }
}

// Uncorrected, the centres of these ellipses are a quarter of a pixel from those of the discs.
TEST_F(DotGridTest, GivesTheCentresOfLargeDiscsInPerspective) {
  for (const GridLayout& grid : {GridLayout{4, 4}, {2, 4}, {2, 2}}) {
    // Less than half the distance of Camera and a steep tilt, so the scale changes clearly across
    // a single disc.
    const Scene scene(
        {.width = 480, .height = 440, .focal = 600, .distance = 150, .tiltDegrees = 45, .grid = grid});
    EXPECT_LT(Error(scene, Render(scene, DotGrid(grid, 7), kExposure)), kAccuracy) << grid.rows;
  }
}

// The gradients of what is left of a slanting ellipse do not meet in its centre.
TEST_F(DotGridTest, GivesTheCentresOfDotsThatTheBorderCuts) {
  constexpr GridLayout kFew = {3, 4};
  SceneSetup setup = {
      .width = 480, .height = 400, .focal = 900, .distance = 220, .tiltDegrees = 45, .grid = kFew};
  // The principal point is taken at the width of 480 and then held. Narrowing the picture below
  // must not move the points from which the new width is computed.
  setup.principalPoint = Scene(setup).principalPoint();
  // The picture ends about 8 pixels to the right of the outermost centre. A dot's radius is about
  // 5.5 * 900 / 220 = 22 pixels before the tilt, so the border cuts it.
  setup.width = static_cast<int>(std::ranges::max(Scene(setup).GridPoints().pixelX)) + 8;
  const Scene scene(setup);
  const SceneImage picture = Render(scene, DotGrid(kFew, kRadius), kExposure);
  // The contours of the cut dots stray too far from their blobs, so both searches take the gradients.
  EXPECT_LT(Error(scene, picture), 0.4);
  EXPECT_LT(Error(scene, picture, Q_DOT_GRID | Q_PLAIN_DOT_SEARCH), 0.4);
}

TEST_F(DotGridTest, IsFoundInPoorPictures) {
  const Scene scene = Camera(30);
  const Pattern dots = DotGrid(kGrid, kRadius);
  // Each point within 5 of a lattice point takes the value at that lattice point. (63, 44) takes
  // that of (60, 40), a dot, and is dark; (-17, 3) takes that of (-20, 0), where there is none,
  // and is paper. So tiles of side 10 stand just where the dots were.
  const Pattern squares = [&](Vec2 p) {
    const Vec2 offset = {std::remainder(p.x, 20), std::remainder(p.y, 20)};
    return std::max(std::abs(offset.x), std::abs(offset.y)) < 5 ? dots({p.x - offset.x, p.y - offset.y}) : 1;
  };
  // Crowded dots have a radius of 9 and leave a gap of 2 between them. In the marked grid the
  // first dot has twice the radius and the one at (60, 40) a bright hole. The limit is looser than
  // kAccuracy, as finding the grid is what counts here.
  const std::pair<const char*, SceneImage> cases[] = {
      {"noisy", Render(scene, dots, {.blur = 1, .noise = 40})},
      {"dim", Render(scene, dots, {.blur = 1, .noise = 1, .ink = 8, .paper = 20})},
      {"blurred", Render(scene, dots, {.blur = 4, .noise = 2})},
      {"in deep shadow", Shaded(Render(scene, dots, {.blur = 1, .ink = 130}), 0.04)},
      {"tiny", Render(scene, DotGrid(kGrid, 1.1), {.blur = 0.5, .noise = 2})},
      {"crowded", Render(scene, DotGrid(kGrid, 9), {.blur = 0.7, .noise = 2})},
      {"square", Render(scene, squares, kExposure)},
      {"marked",
       Render(scene, Cluttered(WithDisc(WithDisc(dots, {0, 0}, 2 * kRadius), {60, 40}, 2, 1)), kExposure)},
  };
  for (const auto& [name, picture] : cases)
    EXPECT_LT(Error(scene, picture), 0.4) << name;

  const Scene grazing = Camera(10, 68);
  EXPECT_LT(Error(grazing, Render(grazing, dots, {.blur = 0.5, .noise = 2})), 0.3);
}

TEST_F(DotGridTest, RecordsTheGridAsDescribed) {
  const Scene scene = Camera();
  const OwnedId image(Render(scene, DotGrid(kGrid, kRadius), kExposure).ToBuffer(16, 3));
  QcalGrid(context_, image, 100, 200, 0, 6, 8, 3, 2, Q_DEFAULT, Q_DOT_GRID | Q_Y_AXIS_COUNTER_CLOCKWISE);
  ASSERT_TRUE(NoError());
  ASSERT_EQ(Recorded(Q_RECORD_WORLD_X).size(), 48U);
  // Point 10 is row 1, column 2, as each row holds 8 points.
  EXPECT_NEAR(Recorded(Q_RECORD_PIXEL_X)[10], scene.Project(kGrid.At(1, 2)).x, 0.1);
  EXPECT_NEAR(Recorded(Q_RECORD_PIXEL_Y)[10], scene.Project(kGrid.At(1, 2)).y, 0.1);
  // 100 + 2 * 2 for column 2 at a column spacing of 2. In y it is 200 - 1 * 3, as the axis that
  // runs counter-clockwise makes y fall from row to row.
  EXPECT_EQ(Recorded(Q_RECORD_WORLD_X)[10], 104);
  EXPECT_EQ(Recorded(Q_RECORD_WORLD_Y)[10], 197);
  EXPECT_EQ(Inquire(context_, Q_RECORD_ROW_SPACING), 3);
  EXPECT_EQ(QcalInquire(context_, Q_RECORD_ROWS, nullptr), 6);
  EXPECT_EQ(QcalInquire(context_, Q_RECORD_GRID_TYPE, nullptr), Q_DOT_GRID);
  EXPECT_EQ(QcalInquire(context_, Q_RECORD_SOURCE, nullptr), Q_SOURCE_GRID);
}

TEST_F(DotGridTest, HasThePolarityThatIsSet) {
  const SceneImage picture = Render(Camera(), DotGrid(kGrid, kRadius), kExposure);
  // The polarity stays in the context until it is set again, so the same picture is first found
  // and then refused.
  QcalControlInt64(context_, Q_GRID_DOT_POLARITY, Q_DARK_DOTS);
  EXPECT_TRUE(Calibrate(picture, 6, 8));
  QcalControlInt64(context_, Q_GRID_DOT_POLARITY, Q_BRIGHT_DOTS);
  EXPECT_TRUE(IsRefused(picture, 6, 8));
}

TEST_F(DotGridTest, IsNeverTakenForAnotherGrid) {
  const Scene scene = Camera(15);
  const Pattern dots = DotGrid(kGrid, kRadius);
  const SceneImage whole = Render(scene, dots, kExposure);
  // Some sizes are a row or column short, one has a column too many, and 4 x 12 and 3 x 16 have
  // the right 48 dots in the wrong shape.
  for (const auto& [rows, columns] : {std::pair{5, 8}, {6, 7}, {6, 9}, {4, 12}, {3, 16}, {6, 4}, {2, 2}})
    EXPECT_TRUE(IsRefused(whole, rows, columns));

  // Some thresholds show this one without its first row.
  const Pattern paleFirstRow = [&](Vec2 p) { return std::max(dots(p), p.y < 10 ? 0.4 : 0); };
  EXPECT_TRUE(IsRefused(Render(scene, paleFirstRow, kExposure), 5, 8));

  // Paper of radius 8 wipes out the whole dot of radius 5.5.
  const Pattern oneMissing = WithDisc(dots, {60, 40}, 8, 1);
  EXPECT_TRUE(IsRefused(Render(scene, Cluttered(oneMissing), kExposure), 6, 8));
  // A dot 4.5 off its place stands in for the missing one, so the count of 48 is right again and
  // the position has to give it away.
  EXPECT_TRUE(IsRefused(Render(scene, WithDisc(oneMissing, {64, 42}, kRadius), kExposure), 6, 8));
}

// An asymmetric grid: 11 rows of 4 dots, each row shifted by half the dots' spacing against the one before.
// It has no rows and columns of the kind that the finder numbers, under any description.
TEST_F(DotGridTest, IsNotTakenFromAnAsymmetricGrid) {
  constexpr double kSpacing = 10;
  const Pattern asymmetric = [](Vec2 p) {
    // Odd rows are shifted by 10 while dots in a row are 20 apart. For (32, 11) the row is 1, the
    // shift 10 and the column round(22 / 20) = 1, so the nearest dot is at (30, 10), 2.2 away, and
    // the point is dark.
    const double row = std::round(p.y / kSpacing), shift = std::fmod(row, 2) * kSpacing;
    const double column = std::round((p.x - shift) / (2 * kSpacing));
    const bool inside = row >= 0 && row < 11 && column >= 0 && column < 4;
    return inside && Distance(p, {column * 2 * kSpacing + shift, row * kSpacing}) < 3.5 ? 0.0 : 1.0;
  };
  const SceneImage picture = Render(Camera(10), asymmetric, kExposure);
  // Besides the true 11 x 4, the sizes include what the even rows alone would make, 6 x 4, and the
  // odd ones, 5 x 4.
  for (const auto& [rows, columns] : {std::pair{11, 4}, {4, 11}, {11, 8}, {6, 4}, {5, 4}})
    EXPECT_TRUE(IsRefused(picture, rows, columns));
}

TEST_F(DotGridTest, IsNotTakenFromAFewTilesAmongClutter) {
  std::vector<Vec2> tiles;
  for (const Vec3 point : GridLayout{3, 4}.Points())
    tiles.push_back({point.x + 40, point.y + 30});
  // The 12 regular tiles are centred on (70, 50), and 13 more lie around them on an ellipse. Steps
  // of 2.4 radians scatter them without a pattern of rows and columns. A regular 3 x 4 is thus
  // really there, and has to be refused all the same.
  for (int i = 0; i < 13; ++i)
    tiles.push_back({70 + 70 * std::cos(2.4 * i), 50 + 60 * std::sin(2.4 * i)});
  const Pattern pattern = [&](Vec2 p) {
    // The truth value becomes the brightness: 1, paper, where no tile covers the point.
    return std::ranges::none_of(
        tiles, [&](Vec2 tile) { return std::abs(p.x - tile.x) < 5 && std::abs(p.y - tile.y) < 5; });
  };
  const SceneImage picture = Render(Camera(), pattern, {.blur = 0.5, .noise = 2});
  EXPECT_TRUE(IsRefused(picture, 3, 4));
  EXPECT_TRUE(IsRefused(picture, 3, 4, Q_DOT_GRID | Q_PLAIN_DOT_SEARCH));
}

TEST_F(DotGridTest, IsNotFoundWhereThereIsNone) {
  const Pattern blank = [](Vec2) { return 0.5; };
  EXPECT_TRUE(IsRefused(Render(Camera(), blank), 6, 8));
  EXPECT_TRUE(IsRefused(Render(Camera(), blank, {.noise = 30}), 3, 3));
  EXPECT_TRUE(IsRefused(Render(Camera(), Chessboard(kGrid), kExposure), 4, 4));
  // A picture of a single pixel.
  EXPECT_TRUE(IsRefused({1, 1, {7}}, 2, 2));
  // 200 x 200 asks for 40000 dots where there are 48.
  EXPECT_TRUE(IsRefused(Render(Camera(), DotGrid(kGrid, kRadius)), 200, 200));
}

}  // namespace
}  // namespace qvl::test
