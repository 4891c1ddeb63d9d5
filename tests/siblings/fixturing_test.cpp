#include <cmath>

#include "siblings/fixture_testing.h"

namespace qvl::test {
namespace {

// The two differ in position and angle, so that a mix-up of index or a lost angle shows in the
// result.
constexpr Location kFirst = {1, 2, 3};
constexpr Location kSecond = {30, -20, 120};

// Every test gets new objects. Where a source holds two locations, index 0 is kFirst and index 1
// is kSecond. The image starts without a calibration, on which the tests of refusals rely.
class Fixturing : public BothRoadsTest {
 protected:
  OwnedId image_ = NewImage();
  OwnedId offset_ = NewContext(Q_FIXTURING_OBJECT);
  OwnedId finderResult_{CreateModelFinderResult({kFirst, kSecond})};
  OwnedId finderContext_{CreateModelFinderContext({kFirst, kSecond})};
  OwnedId patternResult_{CreatePatternResult({kFirst, kSecond})};
  OwnedId patternModel_{CreatePatternModel(kSecond)};
  OwnedId patternContext_{CreatePatternContext({kFirst, kSecond})};
  // The global frame lies at kFirst. Of the features, 0 is not a frame, 1 is a usable frame at
  // kSecond, and 2 is a frame that did not pass; the refusal test asks for 0 and 2.
  OwnedId metrology_{CreateMetrologyResult(kFirst, {{.location = kFirst, .isFrame = false},
                                                    {.location = kSecond},
                                                    {.location = kFirst, .passed = false}})};
};
QVL_TEST_ON_BOTH_ROADS(Fixturing);

TEST_P(Fixturing, MovesToAndLearnsEveryPlanarLocation) {
  // A pattern model gives a position but no angle, so kSecond is expected there with angle 0. The
  // two points (5, 6) and (8, 3) differ by (3, -3), which is 45 degrees from +X towards -Y.
  const struct {
    int64_t type;
    QVL_ID source;
    std::vector<double> parameters;
    Location expected;
  } cases[] = {{Q_LOCATION_FINDER_OCCURRENCE, finderResult_, {1}, kSecond},
               {Q_LOCATION_FINDER_MODEL, finderContext_, {1}, kSecond},
               {Q_LOCATION_PATTERN_OCCURRENCE, patternResult_, {1}, kSecond},
               {Q_MODEL_PAT, patternModel_, {Q_NULL}, {30, -20, 0}},
               {Q_MODEL_PAT, patternContext_, {Q_NULL, 1}, {30, -20, 0}},
               {Q_LOCATION_METROLOGY_FRAME, metrology_, {1}, kSecond},
               {Q_LOCATION_METROLOGY_FRAME, metrology_, {Q_GLOBAL_FRAME}, kFirst},
               {Q_LOCATION_POINT_AND_ANGLE, Q_NULL, {30, -20, 120}, kSecond},
               {Q_LOCATION_TWO_POINTS, Q_NULL, {5, 6, 8, 3}, {5, 6, 45}}};
  for (const auto& [type, source, parameters, expected] : cases) {
    SCOPED_TRACE(type);
    Move(image_, type, source, parameters);
    EXPECT_THAT(SystemOf(image_), IsAt(expected));
    // With the shift flag the angle is left out. The result also shows that a move replaces the
    // earlier one instead of adding to it, since the image was already at the expected location.
    Fixture(image_, Q_NULL, Q_MOVE_RELATIVE + Q_FIXTURE_SHIFT, type, source, parameters);
    EXPECT_THAT(SystemOf(image_), IsAt({expected.x, expected.y, 0}));

    Fixture(Q_NULL, offset_, Q_LEARN_OFFSET, type, source, parameters);
    EXPECT_NEAR(Inquire(offset_, Q_FIXTURING_ANGLE), expected.angle, 1e-12);
    // The offset was learned at this very location, so the move must bring the relative system
    // back onto the absolute one.
    Fixture(image_, offset_, Q_MOVE_RELATIVE, type, source, parameters);
    EXPECT_THAT(SystemOf(image_), IsAt({}));
    EXPECT_TRUE(NoError());
  }
}

TEST_P(Fixturing, WorldCoordinatesFollowTheObject) {
  // A point of a part, 10 along and 4 across its own frame, keeps the coordinates that it had when learned.
  const Vec3 learned = MotionOf(kFirst)({10, 4, 0}), now = MotionOf(kSecond)({10, 4, 0});
  const OwnedId region(QbufRegion(image_, 7, 9, 8, 8));
  Fixture(Q_NULL, offset_, Q_LEARN_OFFSET, Q_LOCATION_FINDER_OCCURRENCE, finderResult_, {0});
  Fixture(image_, offset_, Q_MOVE_RELATIVE, Q_LOCATION_FINDER_OCCURRENCE, finderResult_, {1});
  Vec2 world;
  QcalTransformCoordinate(image_, Q_FROM_PIXELS, now.x, now.y, &world.x, &world.y);
  EXPECT_LT(Distance(world, {learned.x, learned.y}), 1e-9);
  // The region starts at (7, 9) of its parent, so the same point has those amounts less in the
  // region's pixels. It was made before the move and must follow it.
  QcalTransformCoordinate(region, Q_FROM_PIXELS, now.x - 7, now.y - 9, &world.x, &world.y);
  EXPECT_LT(Distance(world, {learned.x, learned.y}), 1e-9);
}

TEST_P(Fixturing, TakesALocationInTheSourcesOwnSystem) {
  const OwnedId context = NewContext(Q_UNIFORM_TRANSFORMATION);
  QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT);
  // Q_NULL gives the location in the absolute system, and Q_DEFAULT in the relative system that
  // the context has by then. The second location is therefore measured from the first, and the
  // expected motion is the product in that order.
  Move(context, Q_LOCATION_POINT_AND_ANGLE, Q_NULL, {30, -20, 120});
  Move(context, Q_LOCATION_POINT_AND_ANGLE, Q_DEFAULT, {1, 2, 3});
  Move(image_, Q_SAME_AS_SOURCE, context);
  EXPECT_THAT(SystemOf(image_), Is(MotionOf(kSecond) * MotionOf(kFirst)));
}

TEST_P(Fixturing, CarriesPatternPixelsToTheWorld) {
  const OwnedId calibrated = NewImage();
  QcalUniform(calibrated, 100, 200, 0.5, 0.5, 0, Q_DEFAULT);
  // The calibrated image's id travels as a parameter, and so as a double. Pixel (30, -20) becomes
  // 100 + 30 * 0.5 = 115 and 200 - 20 * 0.5 = 190.
  Move(image_, Q_MODEL_PAT, patternModel_, {static_cast<double>(calibrated)});
  EXPECT_THAT(SystemOf(image_), IsAt({115, 190, 0}));

  // Where the result's relative system lies makes no difference to where the occurrence does.
  Move(calibrated, Q_LOCATION_POINT_AND_ANGLE, Q_NULL, {7, 8, 50});
  // The result now carries the calibration itself, so the index is the one parameter needed.
  // Pixels are square here, which keeps the angle at 120.
  QcalAssociate(calibrated, patternResult_, Q_DEFAULT);
  Move(image_, Q_LOCATION_PATTERN_OCCURRENCE, patternResult_, {1});
  EXPECT_THAT(SystemOf(image_), IsAt({115, 190, 120}));
}

TEST_P(Fixturing, AnOldPatternModuleGivesAnglesOnlyWhenItSearchedForThem) {
  // Unlike patternResult_, this one is made with the flag for an angle search. Under version 10.19
  // the first must give angle 0 and this one its full 120.
  const OwnedId searched(CreatePatternResult({kFirst, kSecond}, true));
  SetPatternMatchingVersion("10.19");
  Move(image_, Q_LOCATION_PATTERN_OCCURRENCE, patternResult_, {1});
  EXPECT_THAT(SystemOf(image_), IsAt({30, -20, 0}));
  Move(image_, Q_LOCATION_PATTERN_OCCURRENCE, searched, {1});
  EXPECT_THAT(SystemOf(image_), IsAt(kSecond));
  // The version belongs to no member of the fixture, so it is put back by hand. The checks above
  // are EXPECT and not ASSERT, so a failure there still reaches this line.
  SetPatternMatchingVersion("10.20");
}

TEST_P(Fixturing, ARefusedLocationChangesNothing) {
  // The image has no calibration and must not gain one in the loop, or the row that uses this id
  // would no longer be refused for that reason.
  const auto uncalibrated = static_cast<double>(image_);
  const struct {
    int64_t type;
    QVL_ID source;
    std::vector<double> parameters;
    const char* message;
  } cases[] = {{Q_LOCATION_FINDER_OCCURRENCE, finderResult_, {2}, "This index is not available."},
               {Q_LOCATION_FINDER_MODEL, finderContext_, {0.5}, "This index is not available."},
               {Q_LOCATION_PATTERN_OCCURRENCE, patternResult_, {NAN}, "This index is not available."},
               {Q_LOCATION_METROLOGY_FRAME, metrology_, {-1}, "This index is not available."},
               {Q_MODEL_PAT, patternContext_, {Q_NULL}, "This index is not available."},
               {Q_MODEL_PAT, patternModel_, {Q_NULL, 0}, "Invalid Param2."},
               {Q_MODEL_PAT, patternModel_, {uncalibrated}, "the image must be calibrated."},
               {Q_MODEL_PAT, patternModel_, {1e300}, "is unknown"},
               {Q_LOCATION_METROLOGY_FRAME, metrology_, {0}, "The only feature type supported is"},
               {Q_LOCATION_METROLOGY_FRAME, metrology_, {2}, "Only the frames with a pass status"},
               {Q_LOCATION_METROLOGY_FRAME, finderResult_, {Q_GLOBAL_FRAME}, "The sibling module refuses"},
               {Q_LOCATION_FINDER_OCCURRENCE, finderResult_, {0, Q_DEFAULT, 0}, "Invalid Param3."},
               {Q_LOCATION_POINT_AND_ANGLE, Q_NULL, {1, 2, 3, 4}, "Invalid Param4."},
               {Q_LOCATION_POINT_AND_ANGLE, Q_NULL, {1, NAN, 3}, "The location is not finite"},
               {Q_LOCATION_TWO_POINTS, Q_NULL, {1, 2, 1, 2}, "Two points are at the same position."},
               {Q_SAME_AS_SOURCE, Q_NULL, {0}, "Q_POINT_CLOUD_CONTAINER_3DMAP"},
               {17, Q_NULL, {}, "Invalid location type."}};
  // A recognizable value, which a learning that is refused must leave in place.
  QcalControlDouble(offset_, Q_FIXTURING_X, 77);
  for (const auto& [type, source, parameters, message] : cases) {
    SCOPED_TRACE(message);
    // Each row is tried as a move and as a learning, and both must be refused with the same
    // message.
    Move(image_, type, source, parameters);
    EXPECT_TRUE(Refused(message));
    Fixture(Q_NULL, offset_, Q_LEARN_OFFSET, type, source, parameters);
    EXPECT_TRUE(Refused(message));
    EXPECT_FALSE(HasCalibration(image_));
    EXPECT_EQ(Inquire(offset_, Q_FIXTURING_X), 77);
  }
}

TEST_P(Fixturing, RefusesWrongTargetsAndOperations) {
  // Each row is a destination, an offset, an operation and the expected message. The location
  // passed below is a valid one, so the refusal can come from nothing but this combination.
  const std::tuple<QVL_ID, QVL_ID, int64_t, const char*> cases[] = {
      {Q_DEFAULT_UNIFORM_CALIBRATION, Q_NULL, Q_MOVE_RELATIVE, "cannot be used with this function."},
      {Q_NULL, offset_, Q_MOVE_RELATIVE, "cannot be Q_NULL with Q_MOVE_RELATIVE."},
      {image_, offset_, Q_LEARN_OFFSET, "should be Q_NULL with Q_LEARN_OFFSET."},
      {Q_NULL, Q_NULL, Q_LEARN_OFFSET, "FixturingOffsetCalId cannot be Q_NULL"},
      {image_, offset_, Q_MOVE_RELATIVE + Q_LEARN_OFFSET, "Invalid operation type."},
      {Q_NULL, image_, Q_LEARN_OFFSET, "wrong kind of object"},
      {image_, image_, Q_MOVE_RELATIVE, "wrong kind of object"},
      {offset_, Q_NULL, Q_MOVE_RELATIVE, "wrong kind of object"}};
  for (const auto& [destination, offset, operation, message] : cases) {
    Fixture(destination, offset, operation, Q_LOCATION_POINT_AND_ANGLE, Q_NULL, {1, 2, 3});
    EXPECT_TRUE(Refused(message));
  }
  // This refusal is expected only where IsChecking() holds, while those in the table must come on
  // both roads.
  if (IsChecking()) {
    Fixture(image_, Q_NULL, Q_MOVE_RELATIVE + 3, Q_SAME_AS_SOURCE, Q_NULL);
    EXPECT_TRUE(Refused("Invalid operation type."));
  }
}

}  // namespace
}  // namespace qvl::test
