/*
 * Draws calibration markings into blank images or a graphics list and compares the marked pixels
 * with positions worked out from a simulated scene. The helpers turn point pairs or world outlines
 * into expected marks, and the fixture's scene supplies the grid with which most contexts are
 * calibrated. Tests calibrate first, then draw, then compare; refused draws are checked by their
 * error and by the absence of marks. Where checked and unchecked calls differ in the error they
 * report, the expectation branches on IsChecking().
 */
#include <cmath>

#include "support/scene_fiducial.h"
#include "transform/draw/drawing_testing.h"

namespace qvl::test {
namespace {

// Keeps the order of the pairs and drops their world halves, so a test compares with the very
// pixels it calibrated from.
Marks PixelsOf(const PointPairs& pairs) {
  Marks marks;
  for (int64_t index = 0; index < pairs.size(); ++index)
    marks.push_back(MarkAt(pairs.Pixel(index)));
  return marks;
}

// The strokes of a cross reach 2 pixels from its centre, so the last tolerance is wider than the
// one before it by that arm.
testing::AssertionResult ShowsCrossesAt(const Picture& picture, const Marks& centres) {
  constexpr double kArm = 2;
  return Shows(picture, centres, kSamePixel, kArm + kSamePixel);
}

// The modulo closes the figure: side 3 runs from corner 3 to corner (3 + 1) % 4 = 0. Each sample
// is taken in the world and projected by itself, so the expected edge bends with the view instead
// of joining projected corners.
Marks Outline(const Scene& scene, const std::array<Vec3, 4>& corners) {
  Marks marks;
  for (size_t side = 0; side < corners.size(); ++side) {
    AddLine(marks, corners[side], corners[(side + 1) % corners.size()], 500,
            [&](Vec3 world) { return MarkAt(scene.Project(world)); });
  }
  return marks;
}

class Markings : public BothRoadsTest {
 protected:
  // Has to stay declared before pairs_, whose initialiser reads it.
  const Scene scene_ = TiltedScene();
  const PointPairs pairs_ = scene_.GridPoints();
};
QVL_TEST_ON_BOTH_ROADS(Markings);

TEST_P(Markings, MeasuredPointsAreThoseOfTheChosenRecord) {
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene_);
  // Another view gives other pixels; if they coincided with pairs_, the checks could not tell
  // which record was drawn.
  const PointPairs moved = TiltedScene(0.25, 20).GridPoints();
  EXPECT_TRUE(ShowsCrossesAt(Draw(context, Blank(), Q_DRAW_MEASURED_POINTS, 0), PixelsOf(pairs_)));
  ASSERT_EQ(context.Calibrate(moved, Q_DISPLACE_CAMERA_COORD), Q_STATUS_CALIBRATED);
  EXPECT_TRUE(ShowsCrossesAt(Draw(context, Blank(), Q_DRAW_MEASURED_POINTS), PixelsOf(moved)));

  // Two records accumulate here, each with the tool pose set just before its Calibrate call. Index
  // 0 must then give the first grid and the default index the last.
  const SceneContext robot(Q_3D_ROBOTICS, scene_);
  robot.SetPose(Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM, Motion::Shift({1, 0, 0}));
  robot.Calibrate(pairs_, Q_ACCUMULATE);
  robot.SetPose(Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM, Motion::Shift({2, 0, 0}));
  robot.Calibrate(moved, Q_ACCUMULATE);
  EXPECT_TRUE(ShowsCrossesAt(Draw(robot, Blank(), Q_DRAW_MEASURED_POINTS, 0), PixelsOf(pairs_)));
  EXPECT_TRUE(ShowsCrossesAt(Draw(robot, Blank(), Q_DRAW_MEASURED_POINTS), PixelsOf(moved)));
}

// The expected pixels in the corrected image are collected before either relative origin moves.
// Collected afterwards, the same world coordinates would be read in the displaced system and name
// other pixels.
TEST_P(Markings, ConvertedPointsFollowTheDestinationsCalibration) {
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene_);
  const OwnedId corrected = Blank();
  QcalTransformImage(Blank(), corrected, context, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  Marks inCorrected;
  for (const Vec3 world : scene_.grid().Points())
    inCorrected.push_back(PixelOf(corrected, {world.x, world.y}));

  // Where the relative systems have gone since makes no difference.
  QcalRelativeOrigin(context, 30, 40, 0, 25, Q_DEFAULT);
  QcalRelativeOrigin(corrected, -5, 70, 0, 200, Q_DEFAULT);
  // A destination without a calibration is drawn through the context's own, so the points land on
  // the measured pixels. The corrected image brings its own calibration, which decides in the
  // second check.
  EXPECT_TRUE(ShowsCrossesAt(Draw(context, Blank(), Q_DRAW_CONVERTED_POINTS), PixelsOf(pairs_)));
  EXPECT_TRUE(ShowsCrossesAt(Draw(context, corrected, Q_DRAW_CONVERTED_POINTS), inCorrected));
}

TEST_P(Markings, ConvertedPointsKeepTheirHeightAndTheSystemTheyWereGivenIn) {
  const SceneContext context(Q_PINHOLE_CAMERA, scene_);
  const Motion relative = Motion::Shift({20, -10, 5}) * Motion::Turn({1, 2, 3}, 20);
  // Tilting and shifting the relative system makes the coordinates given below differ from the
  // absolute ones, so a mix-up of the two would move the marks.
  context.SetPose(Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, relative);
  QcalControlInt64(context, Q_WORLD_POINT_SYSTEM, Q_RELATIVE_COORDINATE_SYSTEM);
  PointPairs pairs;
  for (Vec3 point : scene_.grid().Points()) {
    // The size is read before Add, so the heights run 0, -10, down to -60 at point 6, and start
    // again at 0 with point 7. Dropping the height would therefore displace most marks.
    point.z = -10.0 * static_cast<double>(pairs.size() % 7);
    // Both halves describe one point: the pixel comes from its absolute position, the world half
    // is that position expressed in the relative system.
    pairs.Add(scene_.Project(point), relative.Inverse()(point));
  }
  ASSERT_EQ(context.CalibrateInSpace(pairs), Q_STATUS_CALIBRATED);
  // Takes the relative system away from the pose in which the points were given; the drawing must
  // still reach their pixels.
  QcalRelativeOrigin(context, 0, 0, 0, 0, Q_DEFAULT);
  EXPECT_TRUE(ShowsCrossesAt(Draw(context, Blank(), Q_DRAW_CONVERTED_POINTS), PixelsOf(pairs)));

  // Unchecked, the tilted relative system that the points were given in is what a planar image cannot take.
  EXPECT_THAT(Draw(context, UniformImage({}, {1, 1}), Q_DRAW_CONVERTED_POINTS).marks(), testing::IsEmpty());
  EXPECT_TRUE(Refused(IsChecking() ? "Since calibration context is in 3D mode" : "Cannot perform this draw",
                      Q_ERROR_PARAMETER));
}

TEST_P(Markings, TheValidRegionIsWhereTheGridLies) {
  const Scene scene = TiltedScene(0);
  const SceneContext context = Calibrated(Q_LINEAR_INTERPOLATION, scene);
  // The corners are the extent of the grid in world units, 200 by 160, starting at the origin.
  const Marks outline = Outline(scene, {Vec3{0, 0}, {200, 0}, {200, 160}, {0, 160}});
  EXPECT_TRUE(Shows(Draw(context, Blank(), Q_DRAW_VALID_REGION), outline, 1, 1));

  const Picture filled = Draw(context, Blank(), Q_DRAW_VALID_REGION_FILLED);
  // Samples lie at -15, -5, 5 and so on, which keeps them 5 units from the edges at 0, 160 and
  // 200. None falls on the border, where rounding would decide whether it is filled.
  for (double y = -15; y < 180; y += 10) {
    for (double x = -15; x < 220; x += 10) {
      const Vec2 pixel = scene.Project({x, y, 0});
      EXPECT_EQ(filled.IsMarked(pixel.x, pixel.y), x > 0 && x < 200 && y > 0 && y < 160) << x << ", " << y;
    }
  }
}

TEST_P(Markings, TheFiducialIsOutlined) {
  const Scene scene({.width = kWidth, .height = kHeight, .focal = 1500, .distance = 520, .tiltDegrees = 15});
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);
  const OwnedId photograph(Render(scene, ChessboardWithFiducial(scene.grid(), {}), {.blur = 0.7}).ToBuffer());
  // Both controls must be set before QcalGrid, which searches the photograph under the settings in
  // force and is given no numeric grid size or spacing.
  QcalControlInt64(context, Q_GRID_PARTIAL, Q_ENABLE);
  QcalControlInt64(context, Q_GRID_FIDUCIAL, Q_CODE_FIDUCIAL);
  QcalGrid(context, photograph, 0, 0, 0, Q_UNKNOWN, Q_UNKNOWN, Q_FROM_FIDUCIAL, Q_FROM_FIDUCIAL, Q_DEFAULT,
           Q_CHESSBOARD_GRID);
  // The outline is projected by the scene that rendered the photograph, not by the context, so an
  // error in the calibration would show as well.
  EXPECT_TRUE(Shows(Draw(context, Blank(), Q_DRAW_GRID_FIDUCIAL),
                    Outline(scene, Fiducial().Outline(scene.grid())), 1, 1));
}

TEST_P(Markings, ThePoseVectorPointsAlongTheFixturedXAxis) {
  const OwnedId offset = NewContext(Q_FIXTURING_OBJECT);
  // The two points are the location and a second point ahead of it, which together give the
  // direction of the X axis.
  QcalFixtureDouble(Q_NULL, offset, Q_LEARN_OFFSET, Q_LOCATION_TWO_POINTS, Q_NULL, 180, 60, 180.5, 59);
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene_);
  for (const bool calibrated : {false, true}) {
    const auto project = [&](Vec3 world) {
      return MarkAt(calibrated ? scene_.Project(world) : Vec2{world.x, world.y});
    };
    Marks expected;
    AddLine(expected, {}, {180, 60}, 600, project);
    // The tail is the last sample of the line from the origin, so it must be copied before the
    // next AddLine appends to the marks.
    const Picture::Mark tail = expected.back(), ahead = project({180.5, 59});
    // Scales the step from tail to ahead to 20 pixels. A step of (0.5, -1) has length 1.118, so
    // stretch is about 17.9 and the shaft spans about (8.9, -17.9).
    const double stretch = 20 / std::hypot(ahead.x - tail.x, ahead.y - tail.y);
    AddLine(expected, {tail.x, tail.y},
            {tail.x + stretch * (ahead.x - tail.x), tail.y + stretch * (ahead.y - tail.y)}, 20,
            [](Vec3 pixel) {
              // The shaft has a fixed length in the image, so its samples are pixels already and
              // must not be projected again.
              return MarkAt({pixel.x, pixel.y});
            });

    // The barbs of the arrowhead are missing from the expected marks; this tolerance lets them lie
    // up to 5 pixels away.
    constexpr double kBarbReach = 5;
    const OwnedId image = Blank(calibrated ? QVL_ID{context} : Q_NULL);
    EXPECT_TRUE(Shows(Draw(offset, image, Q_DRAW_POSE_VECTOR), expected, 1, kBarbReach)) << calibrated;
  }
  // Into an image without a calibration it is drawn as through a unit calibration of the image.
  EXPECT_TRUE(Draw(offset, Blank(), Q_DRAW_POSE_VECTOR) ==
              Draw(offset, UniformImage({}, {1, 1}), Q_DRAW_POSE_VECTOR));
}

TEST_P(Markings, AGraphicsListRendersWhatWouldHaveBeenDrawn) {
  // Not const, because the end of the test moves it into a block to end its life.
  SceneContext context = Calibrated(Q_LINEAR_INTERPOLATION, scene_);
  const OwnedId offset = NewContext(Q_FIXTURING_OBJECT), list(QvlGraphicsListCreate());
  QcalControlDouble(offset, Q_FIXTURING_X, 50);
  // Both images share one calibration; otherwise rendering the list could not reproduce the direct
  // drawing.
  const OwnedId direct = UniformImage({-50, -40}, {0.5, 0.5}, 10), rendered = Blank(direct);
  for (const QVL_ID destination : {QVL_ID{direct}, QVL_ID{list}}) {
    // Goes out of scope after each pass, so the later rendering of the list cannot count on it for
    // colour or font.
    const OwnedId graphics(QvlGraphicsCreate(90, 90, 90));
    QvlGraphicsControl(graphics, Q_FONT, Q_FONT_LARGE);
    for (const int64_t operation : {Q_DRAW_MEASURED_POINTS, Q_DRAW_CONVERTED_POINTS, Q_DRAW_VALID_REGION,
                                    Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM})
      QcalDraw(graphics, context, destination, operation, Q_DEFAULT, Q_DEFAULT);
    QcalDraw(graphics, offset, destination, Q_DRAW_POSE_VECTOR, Q_DEFAULT, Q_DEFAULT);

    // These are refused at once, rather than at every rendering.
    QcalDraw(graphics, context, destination, Q_DRAW_MEASURED_POINTS, 5, Q_DEFAULT);
    EXPECT_TRUE(Refused("Invalid index."));
    QcalDraw(graphics, context, destination, Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM + 0x70000, Q_DEFAULT,
             Q_DEFAULT);
    EXPECT_TRUE(Refused("Invalid combination flag"));
  }
  QvlGraphicsListRender(list, rendered);
  EXPECT_TRUE(Picture(rendered) == Picture(direct));
  // Had a refused draw been stored in the list, rendering it would have raised its error again.
  EXPECT_TRUE(NoError());

  { const SceneContext freed = std::move(context); }
  // The list refers to the context rather than keeping its calibration, so rendering after the
  // context is gone must report the bad source.
  QvlGraphicsListRender(list, Blank());
  EXPECT_TRUE(Refused("must be a calibration context"));
}

// What would read beyond a table, or ask a model for what it cannot do, is refused on both roads; the rest
// only when parameters are checked.
TEST_P(Markings, WhatCannotBeDrawnIsRefusedOnBothRoads) {
  const SceneContext camera = Calibrated(Q_PINHOLE_CAMERA, scene_);
  const OwnedId fresh = NewContext(Q_LINEAR_INTERPOLATION), image = Blank();
  // Carries a context that was never calibrated, so the case that uses it fails for its
  // destination although its source is calibrated.
  const OwnedId imageOfFresh = Blank(fresh);
  const struct {
    QVL_ID source;
    int64_t operation, index, code;
    const char* message;
    // False means that the unchecked call must raise no error at all.
    bool onBothRoads = true;
    QVL_ID destination = Q_NULL;  // a blank image without a calibration
  } cases[] = {
      {fresh, Q_DRAW_MEASURED_POINTS, Q_DEFAULT, Q_ERROR_PARAMETER,
       "No calibration information is available"},
      {camera, Q_DRAW_CONVERTED_POINTS, 1, Q_ERROR_INVALID_PARAMETER, "Invalid index."},
      {camera, Q_DRAW_GRID_FIDUCIAL, -1, Q_ERROR_INVALID_PARAMETER, "Invalid index."},
      {camera, Q_DRAW_GRID_FIDUCIAL, 0, Q_ERROR_PARAMETER, "Q_GRID_FIDUCIAL must be used"},
      {fresh, Q_DRAW_VALID_REGION, 0, Q_ERROR_PARAMETER, "Calibration must be done", false},
      {camera, Q_DRAW_CONVERTED_POINTS, Q_DEFAULT, Q_ERROR_PARAMETER, "Calibration must be done", true,
       imageOfFresh},
      {fresh, Q_DRAW_RELATIVE_COORDINATE_SYSTEM, 0, Q_ERROR_PARAMETER, "Calibration must be done"},
      {camera, Q_DRAW_VALID_REGION_FILLED, 0, Q_ERROR_INVALID_PARAMETER,
       "only supported in Q_LINEAR_INTERPOLATION"},
      {Q_NULL, Q_DRAW_VALID_REGION, 0, Q_ERROR_INVALID_PARAMETER, "must be a calibration context"},
      {Q_NULL, Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM, 0, Q_ERROR_INVALID_PARAMETER, "No calibration available."},
      {camera, Q_DRAW_POSE_VECTOR, 0, Q_ERROR_INVALID_PARAMETER, "wrong kind of object"},
      {camera, 5, 0, Q_ERROR_INVALID_PARAMETER, "Invalid operation type."}};
  for (const auto& c : cases) {
    QcalDraw(Q_DEFAULT, c.source, c.destination != Q_NULL ? c.destination : QVL_ID{image}, c.operation,
             c.index, Q_DEFAULT);
    // The condition groups as (IsChecking() || c.onBothRoads), so NoError() is expected just for
    // an unchecked call whose case has the flag cleared.
    EXPECT_TRUE(IsChecking() || c.onBothRoads ? Refused(c.message, c.code) : NoError()) << c.message;
  }
  // The pose vector takes no combination flag; with one it is none of the operations.
  const OwnedId offset = NewContext(Q_FIXTURING_OBJECT);
  QcalDraw(Q_DEFAULT, offset, image, Q_DRAW_POSE_VECTOR + Q_ONLY_DOTS, 0, Q_DEFAULT);
  EXPECT_TRUE(IsChecking() ? Refused("does not support any combination flag.")
                           : Refused("Invalid operation type.", Q_ERROR_INVALID_PARAMETER));
  // An image stands where the graphics context belongs.
  QcalDraw(image, camera, image, Q_DRAW_MEASURED_POINTS, Q_DEFAULT, Q_DEFAULT);
  EXPECT_TRUE(Refused("wrong kind of object"));
  // The image is not cleared between draws, so one look at the end finds a mark left by any
  // refused call into it.
  EXPECT_THAT(Picture(image).marks(), testing::IsEmpty());
}

using DrawingChecks = ApiTest;

TEST_F(DrawingChecks, RefuseArgumentsThatTheOperationDoesNotTake) {
  const SceneContext camera = Calibrated(Q_PINHOLE_CAMERA, TiltedScene());
  const OwnedId image = Blank();
  // Source, operation, index, control flag and expected message, in the order in which the loop
  // unpacks them.
  const std::tuple<QVL_ID, int64_t, int64_t, int64_t, const char*> cases[] = {
      {Q_DEFAULT_UNIFORM_CALIBRATION, Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM, 0, Q_DEFAULT, "cannot be used"},
      {camera, Q_DRAW_PIXEL_COORDINATE_SYSTEM, 0, Q_DEFAULT, "should be Q_NULL"},
      {camera, Q_DRAW_MEASURED_POINTS + Q_ONLY_DOTS, 0, Q_DEFAULT, "does not support any combination flag."},
      {camera, Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM, 1, Q_DEFAULT, "Invalid index."},
      {camera, Q_DRAW_MEASURED_POINTS, 0, 0, "Invalid control flag."}};
  for (const auto& [source, operation, index, controlFlag, message] : cases) {
    QcalDraw(Q_DEFAULT, source, image, operation, index, controlFlag);
    EXPECT_TRUE(Refused(message));
  }
  EXPECT_THAT(Picture(image).marks(), testing::IsEmpty());
}

}  // namespace
}  // namespace qvl::test
