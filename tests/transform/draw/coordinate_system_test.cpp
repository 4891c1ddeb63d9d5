/*
 * Tests how coordinate systems are drawn over an image: dots, crosses, axes with labels, and the
 * legend. A test draws with QcalDraw through the Draw helper, which returns the marked pixels as a
 * Picture. The expected marks are worked out apart from that, by sending world points through a
 * Projection made from a scene or from a calibration, and Shows compares the two in both
 * directions. Legends and letters are instead compared with text drawn directly. The rest checks
 * which system and which calibration apply, that the caller's settings survive, and that views
 * past the horizon or extreme scales are coped with.
 */
#include <cmath>
#include <functional>

#include "platform/core/graphics/graphics.h"
#include "platform/core/objects.h"
#include "transform/draw/drawing_testing.h"

namespace qvl::test {
namespace {

constexpr int64_t kAbsolute = Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM;
constexpr int64_t kRelative = Q_DRAW_RELATIVE_COORDINATE_SYSTEM;

using Projection = std::function<Picture::Mark(Vec3)>;

// Takes points in the coordinates of `system` and moves them into the world before the scene
// projects them. The scene is held by reference and must outlive the projection, while the motion
// is copied and may be a temporary.
Projection Through(const Scene& scene, const Motion& system = {}) {
  return [&scene, system](Vec3 world) { return MarkAt(scene.Project(system(world))); };
}

// Holds just the identifier, so the image or context has to exist for as long as the projection is
// used. The calibration maps a plane, and z is dropped.
Projection Through(QVL_ID calibration) {
  return [calibration](Vec3 world) { return PixelOf(calibration, {world.x, world.y}); };
}

// Gives (2 * reach + 1) squared points around the origin, so a reach of 50 makes 10201. Most may
// fall outside the image, where Shows skips them.
Marks Lattice(double unit, int reach, const Projection& project) {
  Marks marks;
  for (int row = -reach; row <= reach; ++row) {
    for (int column = -reach; column <= reach; ++column)
      marks.push_back(project({column * unit, row * unit, 0}));
  }
  return marks;
}

testing::AssertionResult ShowsDots(const Picture& picture, double unit, const Projection& project) {
  // With the same small distance both ways, no dot may be missing and no other mark may appear.
  // The 50 units of reach must therefore cover the whole view, or real dots beyond them would
  // count as stray.
  return Shows(picture, Lattice(unit, 50, project), kSamePixel, kSamePixel);
}

// The lines as the legend sets them: flush with the bottom-right corner.
Picture Legend(const std::vector<std::u16string>& lines, int64_t font = Q_FONT_SMALL) {
  const OwnedId image = Blank(), pen(QvlGraphicsCreate(255, 255, 255));
  QvlGraphicsControl(pen, Q_FONT, static_cast<double>(font));
  const graphics::CellSize cell = graphics::CellSizeOf(graphics::Font{font});
  double top = kHeight - cell.height * static_cast<double>(lines.size());
  // Each line is placed by its own length, so the blanks at the end of an expected line are part
  // of its position.
  for (const std::u16string& line : lines) {
    graphics::DrawText(pen, image, kWidth - cell.width * static_cast<double>(line.size()), top, line);
    top += cell.height;
  }
  return Picture(image);
}

// Whether the letter stands, in the small font, with its cell's top-left corner at the point.
bool HasLetterAt(const Picture& picture, const char16_t* letter, double x, double y) {
  const OwnedId image = Blank();
  graphics::DrawText(Q_DEFAULT, image, x, y, letter);
  const Picture expected(image);
  // Looks just for the letter's own pixels. Other marks nearby, such as the axes, do not matter.
  return std::ranges::all_of(expected.marks(),
                             [&](Picture::Mark mark) { return picture.IsMarked(mark.x, mark.y); });
}

using CoordinateSystems = ApiTest;

TEST_F(CoordinateSystems, DotsLieAtTheMinorUnitsOfEveryModel) {
  for (const auto& [mode, distortion, unit] : {std::tuple{Q_PINHOLE_CAMERA, 0.25, 20},
                                               {Q_PINHOLE_CAMERA, -0.25, 10},
                                               {Q_PLANAR_PERSPECTIVE, 0.0, 10}}) {
    const Scene scene = TiltedScene(distortion);
    const SceneContext context = Calibrated(mode, scene);
    const Picture picture = Draw(context, Blank(), kAbsolute + Q_ONLY_DOTS);

    // Distortion bends the view's edges beyond the box of its corners, so only the middle is sure to be full.
    const Marks middle = Lattice(unit, 100 / unit, Through(scene, Motion::Shift(scene.grid().Centre())));
    // A limit of kWidth leaves stray marks to the loop below, which knows the ticks outside the
    // middle too.
    EXPECT_TRUE(Shows(picture, middle, kSamePixel, kWidth)) << distortion;
    for (const auto& [x, y] : picture.marks()) {
      const Vec2 world = scene.Unproject({x, y});
      // The tick nearest to the mark. With a unit of 20, a mark at x = 47 belongs to 40. The
      // distance is then taken in pixels, because a pixel covers more ground the further away it
      // looks.
      const Vec3 tick = {unit * std::round(world.x / unit), unit * std::round(world.y / unit), 0};
      ASSERT_LT(Distance(scene.Project(tick), {x, y}), kSamePixel) << distortion;
    }
  }
}

TEST_F(CoordinateSystems, TheSourceChoosesTheSystemAndTheDestinationSeesIt) {
  // The source's pixels are far larger than the destination's, so a drawing that took its scale
  // from the source would not match.
  const OwnedId source = UniformImage({}, {3, 3}), image = UniformImage({-20, -15}, {0.07, 0.07}, 10);
  const OwnedId absolute = Blank(image), moved = Blank(image), own = Blank(image);
  QcalRelativeOrigin(source, 0.4, 0.3, 0, 25, Q_DEFAULT);
  QcalRelativeOrigin(moved, 0.4, 0.3, 0, 25, Q_DEFAULT);
  // A third system, unlike the source's. Destinations carry it below, so that using the wrong one
  // of the two shows.
  QcalRelativeOrigin(own, -0.2, 0.1, 0, 70, Q_DEFAULT);

  EXPECT_TRUE(ShowsDots(Draw(source, Blank(own), kAbsolute + Q_ONLY_DOTS), 1, Through(absolute)));
  // `moved` has the destination's scale and the source's origin, which is the combination expected
  // here.
  EXPECT_TRUE(ShowsDots(Draw(source, Blank(own), kRelative + Q_ONLY_DOTS), 1, Through(moved)));
  EXPECT_TRUE(ShowsDots(Draw(Q_NULL, Blank(own), kRelative + Q_ONLY_DOTS), 1, Through(own)));
  // The destination has no calibration of its own, so the source's serves for the scale as well.
  EXPECT_TRUE(ShowsDots(Draw(own, Blank(), kRelative + Q_ONLY_DOTS), 1, Through(own)));
  EXPECT_TRUE(
      ShowsDots(Draw(Q_NULL, Blank(own), Q_DRAW_PIXEL_COORDINATE_SYSTEM + Q_ONLY_DOTS), 20, [](Vec3 pixel) {
        return MarkAt({pixel.x, pixel.y});
      }));
}

TEST_F(CoordinateSystems, ARegionShowsItsPartOfTheWorld) {
  const OwnedId image = UniformImage({}, {0.07, 0.07});
  const OwnedId region(QbufRegion(image, 105, 53, 400, 300));
  QcalDraw(Q_DEFAULT, Q_NULL, region, kAbsolute + Q_ONLY_DOTS, Q_DEFAULT, Q_DEFAULT);
  // Dots lie 1 / 0.07 = 14.29 pixels apart, counted from the whole image's origin. Within columns
  // 105 to 504 the first is number 8 at 114 and the last number 35 at 500. Within rows 53 to 352
  // they are number 4 at 57 and number 24 at 343.
  EXPECT_EQ(Picture(image).Bounds(), (Picture::Box{114, 57, 500, 343}));
}

TEST_F(CoordinateSystems, CrossesMarkTheMajorUnits) {
  const OwnedId image = UniformImage({-2, -2}, {0.07, 0.07});
  Marks expected;
  // The view reaches from -2 to about 42.7 in x and 31.5 in y, which bounds the multiples of 5 to
  // 40 and 30.
  for (double y = 0; y <= 30; y += 5) {
    for (double x = 0; x <= 40; x += 5) {
      // An arm of 0.6 units is 8.6 pixels long, so 16 steps leave no pixel of it out.
      AddLine(expected, {x - 0.3, y}, {x + 0.3, y}, 16, Through(image));
      AddLine(expected, {x, y - 0.3}, {x, y + 0.3}, 16, Through(image));
    }
  }
  EXPECT_TRUE(Shows(Draw(Q_NULL, image, kAbsolute + Q_ONLY_CROSSES), expected, kSamePixel, kSamePixel));
}

TEST_F(CoordinateSystems, AxesHaveArrowheadsAndLabelsBetweenThem) {
  const OwnedId image = UniformImage({-100, -100}, {1, 1});
  const Picture shortAxes = Draw(Q_NULL, Blank(image), kAbsolute + Q_ONLY_SHORT_AXES);
  // One unit is one pixel and the origin lies at pixel (100, 100). The short axes end 60 pixels
  // from it, and the box begins 4 pixels before it.
  EXPECT_EQ(shortAxes.Bounds(), (Picture::Box{96, 96, 160, 160}));
  EXPECT_TRUE(HasLetterAt(shortAxes, u"X", 147, 112));
  EXPECT_TRUE(HasLetterAt(shortAxes, u"Y", 112, 143));

  const Picture fullAxes = Draw(Q_NULL, image, kAbsolute + Q_ONLY_AXES);
  Marks expected = shortAxes.marks();
  // One step per pixel, from the first column to the last, so the points fall on pixel centres and
  // the comparison can be exact.
  AddLine(expected, {-100, 0}, {539, 0}, 639, Through(image));
  AddLine(expected, {0, -100}, {0, 379}, 479, Through(image));
  EXPECT_TRUE(Shows(fullAxes, expected, 1e-6, 1e-6));
}

TEST_F(CoordinateSystems, AxesBendWithTheLensAndACameraAddsTheZAxis) {
  const Scene scene = TiltedScene();
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
  const Motion system = Motion::Shift({30, 20, 0}) * Motion::Turn({0, 0, 1}, 5);
  context.SetPose(Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, system);
  Marks expected;
  // The ends lie beyond the picture. Points out of view are skipped, which leaves each axis
  // running from edge to edge.
  AddLine(expected, {-200, 0}, {400, 0}, 600, Through(scene, system));
  AddLine(expected, {0, -150}, {0, 600}, 600, Through(scene, system));
  AddLine(expected, {}, {0, 0, 60}, 60, Through(scene, system));
  // Arrowheads and labels are not among the expected points, so marks may lie this far from the
  // axes.
  constexpr double kLabelReach = 40;
  EXPECT_TRUE(Shows(Draw(context, Blank(), kRelative + Q_ONLY_AXES), expected, 1, kLabelReach));
}

// Its conversions take the context's systems, and the absolute one must not become their relative one.
TEST_F(CoordinateSystems, AnImageThatNeverSawItsCameraDrawsTheAbsoluteSystemAsItsContextDoes) {
  const Scene scene = TiltedScene();
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  const OwnedId early = Blank();
  // Associated before the calibration and before the relative system is set, so the image takes
  // part in neither.
  QcalAssociate(context, early, Q_DEFAULT);
  context.Calibrate(scene.GridPoints());
  context.SetPose(Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM,
                  Motion::Shift({30, 20, 0}) * Motion::Turn({0, 0, 1}, 5));
  const Picture expected = Draw(context, Blank(), kAbsolute + Q_ONLY_DOTS);
  // The two systems must look different here, or the comparison below could not tell which one was
  // drawn.
  EXPECT_FALSE(expected == Draw(context, Blank(), kRelative + Q_ONLY_DOTS));
  EXPECT_TRUE(Draw(Q_NULL, early, kAbsolute + Q_ONLY_DOTS) == expected);
}

TEST_F(CoordinateSystems, LabelsMakeWayForTheZAxis) {
  // Seen from one side Z points away from both other axes, and from the other side between them.
  for (const auto& [tiltAxis, side] : {std::pair{-45.0, 1.0}, {135.0, -1.0}}) {
    const Scene scene({.width = kWidth,
                       .height = kHeight,
                       .focal = 700,
                       .distance = 500,
                       .tiltDegrees = 30,
                       .tiltAxisDegrees = tiltAxis,
                       .lookAt = Vec3{}});
    constexpr double kUnit = 20;
    const Picture picture = Draw(Calibrated(Q_PINHOLE_CAMERA, scene), Blank(), kAbsolute + Q_ONLY_SHORT_AXES);
    const auto distanceTo = [&](double x, double y) {
      const Vec2 pixel = scene.Project({x * kUnit, y * kUnit, 0});
      return picture.DistanceTo(pixel.x, pixel.y);
    };
    // Places are in units of 20: the label of X belongs 50 along its axis and 18 beside it, on the
    // side given by `side`. The label of Y mirrors this.
    EXPECT_LT(distanceTo(2.5, 0.9 * side), 5);
    EXPECT_LT(distanceTo(0.9 * side, 2.5), 5);
    // The place on the other side of X must be empty, so the label has moved and is not drawn
    // twice.
    EXPECT_GT(distanceTo(2.5, -0.9 * side), 10);
  }
}

TEST_F(CoordinateSystems, NothingIsDrawnBeyondTheHorizon) {
  const Scene scene = TiltedScene(0, 78);
  for (const int64_t mode : {Q_PINHOLE_CAMERA, Q_PLANAR_PERSPECTIVE}) {
    const Picture picture = Draw(Calibrated(mode, scene), Blank(), kAbsolute + Q_ONLY_DOTS);
    // Without enough dots the loop below would prove nothing.
    EXPECT_GT(picture.marks().size(), 50U);
    for (const auto& [x, y] : picture.marks())
      ASSERT_FALSE(std::isnan(scene.Unproject({x, y}).x));
  }
}

TEST_F(CoordinateSystems, TheLegendNamesTheUnitsAndTheCrossing) {
  const auto legendOf = [](Vec2 offset, Vec2 pixelSize, int64_t flag = 0, QVL_ID graphics = Q_DEFAULT) {
    return Draw(Q_NULL, UniformImage(offset, pixelSize), kAbsolute + Q_ONLY_LEGEND + flag, 0, graphics);
  };
  const std::u16string major = u"Major unit: 5     ", minor = u"Minor unit: 1     ";
  EXPECT_TRUE(legendOf({}, {0.07, 0.07}) == Legend({major, minor}));
  // The picture spans 1.6 units in x but 4800 in y, so each direction gets units of its own and
  // the legend grows to four lines.
  EXPECT_TRUE(legendOf({}, {0.0025, 10}) == Legend({u"X Major unit: 0.2   ", u"Y Major unit: 1e+03 ",
                                                    u"X Minor unit: 0.05  ", u"Y Minor unit: 200   "}));
  // An axis that is in view keeps crossing at 0. Otherwise the numbers match the view's middle,
  // rounded down to a major unit of 5: x from 100 to 144.7 has its middle at 122.4 and gives 120,
  // and y around -83.2 gives -85.
  for (const auto& [offset, crossing] : {std::pair{Vec2{-5, -5}, u"Axes cross at: (0,0)"},
                                         {Vec2{100, -5}, u"Axes cross at: (120,0)"},
                                         {Vec2{-5, -100}, u"Axes cross at: (0,-85)"},
                                         {Vec2{100, -100}, u"Axes cross at: (120,-85)"}})
    EXPECT_TRUE(legendOf(offset, {0.07, 0.07}, Q_PLACE_CROSSING) == Legend({crossing, major, minor}))
        << offset.x;

  // Zooming in refines the units, and neither moves the legend nor keeps the crossing from being placed on
  // the image. A view beyond the image's pixels has no place for it.
  const OwnedId graphics(QvlGraphicsCreate(255, 255, 255));
  for (const auto& [setting, value] :
       {std::pair{Q_FONT, Q_FONT_MEDIUM}, {Q_DRAW_ZOOM_X, 2}, {Q_DRAW_ZOOM_Y, 2}})
    QvlGraphicsControl(graphics, setting, value);
  for (const auto& [offset, crossing] :
       {std::pair{Vec2{200, 150}, u"Axes cross at: (24,18)"}, {Vec2{1000, 1000}, u"Axes cross at: (0,0)"}}) {
    QvlGraphicsControl(graphics, Q_DRAW_OFFSET_X, offset.x);
    QvlGraphicsControl(graphics, Q_DRAW_OFFSET_Y, offset.y);
    EXPECT_TRUE(legendOf({}, {0.07, 0.07}, Q_PLACE_CROSSING, graphics) ==
                Legend({crossing, u"Major unit: 2     ", u"Minor unit: 0.5   "}, Q_FONT_MEDIUM))
        << offset.x;
  }
}

TEST_F(CoordinateSystems, AllElementsAreDrawnByDefaultAndNothingElseChanges) {
  const OwnedId image = UniformImage({-20, -15}, {0.07, 0.07}), graphics(QvlGraphicsCreate(255, 255, 255));
  QcalRelativeOrigin(image, 1, 2, 0, 30, Q_DEFAULT);
  const OwnedId byParts = Blank(image);
  // The parts are drawn one over another into the same image, whose sum must equal a single
  // drawing of everything.
  for (const int64_t part : {Q_ONLY_DOTS, Q_ONLY_CROSSES, Q_ONLY_AXES, Q_ONLY_LEGEND})
    Draw(Q_NULL, byParts, kAbsolute + part);

  // World units would misplace a drawing that is worked out in pixels, so the drawing has to set
  // them aside and then put them back.
  QvlGraphicsControl(graphics, Q_GRAPHICS_UNITS, Q_WORLD_UNITS);
  // Counted before the drawings and compared after them, so an object that one of them left behind
  // would show.
  const int64_t objects = core::LiveObjectCount();
  EXPECT_TRUE(Draw(Q_NULL, image, kAbsolute, Q_DEFAULT, graphics) == Picture(byParts));
  EXPECT_TRUE(Draw(Q_NULL, Blank(image), kAbsolute + Q_ALL_ELEMENTS) == Picture(byParts));
  EXPECT_EQ(core::LiveObjectCount(), objects);
  EXPECT_EQ(QvlGraphicsInquire(graphics, Q_GRAPHICS_UNITS), Q_WORLD_UNITS);
  EXPECT_EQ(QvlGraphicsInquire(graphics, Q_TEXT_ALIGN_HORIZONTAL), Q_ALIGN_LEFT);
  // The relative origin is still at x = 1, which is 21 units from the left edge at -20, or pixel
  // 300. Drawing the absolute system must not have moved it.
  EXPECT_NEAR(PixelOf(image, {0, 0}).x, 21 / 0.07, 1e-9);
}

TEST_F(CoordinateSystems, ATiltedSystemCannotBeDrawnIntoAFlatImage) {
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, TiltedScene());
  // Turned about X, the system's plane leaves the plane that a uniform image can show.
  context.SetPose(Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, Motion::Turn({1, 0, 0}, 10));
  EXPECT_THAT(Draw(context, UniformImage({}, {1, 1}), kRelative).marks(), testing::IsEmpty());
  EXPECT_TRUE(Refused("Cannot perform this draw operation", Q_ERROR_PARAMETER));
}

TEST_F(CoordinateSystems, AListLeavesThemOutOfAnUncalibratedImage) {
  const OwnedId list(QvlGraphicsListCreate()), plain = Blank(), calibrated = UniformImage({}, {1, 1});
  // No image is known while the list records this, so the calibration has to come from each image
  // that the list is rendered into.
  QcalDraw(Q_DEFAULT, Q_NULL, list, kAbsolute, Q_DEFAULT, Q_DEFAULT);
  QvlGraphicsListRender(list, plain);
  QvlGraphicsListRender(list, calibrated);
  EXPECT_THAT(Picture(plain).marks(), testing::IsEmpty());
  // With one unit per pixel and no offset, world and pixel coordinates are the same, which gives a
  // drawing to compare with.
  EXPECT_TRUE(Picture(calibrated) == Draw(Q_NULL, Blank(), Q_DRAW_PIXEL_COORDINATE_SYSTEM));
}

TEST_F(CoordinateSystems, ExtremeCalibrationsAndImagesAreHarmless) {
  for (const int64_t size : {1, 2, 40}) {
    for (const double offset : {0.0, -1e17, 1e150, -1e308}) {
      for (const double pixelSize : {2e-150, 1e-12, 1.0, 1e75, 1e150, 1e307}) {
        const OwnedId image = NewImage(size, size);
        QcalUniform(image, offset, offset, pixelSize, pixelSize, 30, Q_DEFAULT);
        // Drops an error that setting such a calibration may have raised, so that the check below
        // sees the drawing's alone.
        TakeError();
        QcalDraw(Q_DEFAULT, Q_NULL, image, kAbsolute + Q_PLACE_CROSSING, Q_DEFAULT, Q_DEFAULT);
        // A refusal is accepted for these values, but an internal error is not.
        EXPECT_NE(TakeError().code, Q_ERROR_INTERNAL);
      }
    }
  }
}

}  // namespace
}  // namespace qvl::test
