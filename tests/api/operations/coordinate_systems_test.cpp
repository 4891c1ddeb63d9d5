/*
 * Tests how coordinate systems are placed, moved and read back, and what that does to the
 * conversion of pixels. Set() and Get() wrap the two general calls and fill the arguments a form
 * does not use, while QcalRelativeOrigin and the controls are the short ways to the same systems.
 * Poses are turned by multiples of 90 degrees where possible, so each expected point can be worked
 * out by hand. Many steps build on the pose left by the step before, so their order matters.
 */
#include "tests/api/operations/calibrations.h"

#include "platform/core/objects.h"

namespace qvl::test {
namespace {

constexpr int64_t kRelative = Q_RELATIVE_COORDINATE_SYSTEM;
constexpr int64_t kTool = Q_TOOL_COORDINATE_SYSTEM;
constexpr int64_t kCamera = Q_CAMERA_FRAME_SYSTEM;
constexpr int64_t kBase = Q_ROBOT_BASE_COORDINATE_SYSTEM;
constexpr int64_t kAbsolute = Q_ABSOLUTE_COORDINATE_SYSTEM;
constexpr std::string_view kUndefined = "An undefined coordinate system is used.";

using RelativeOrigin = BothRoadsTest;
using CoordinateSystems = BothRoadsTest;
using CoordinateSystemChecks = ApiTest;
QVL_TEST_ON_BOTH_ROADS(RelativeOrigin);
QVL_TEST_ON_BOTH_ROADS(CoordinateSystems);

void Set(QVL_ID id, int64_t target, int64_t reference, int64_t type, std::vector<double> values = {},
         QVL_ID matrix = Q_NULL) {
  // The call takes four numbers and wants Q_DEFAULT for those its form does not use. Missing ones
  // are appended, so {90} is passed as 90 and three times Q_DEFAULT.
  values.resize(4, Q_DEFAULT);
  QcalSetCoordinateSystem(id, target, reference, type, matrix, values[0], values[1], values[2], values[3]);
}

std::vector<double> Get(QVL_ID id, int64_t target, int64_t reference, int64_t form, size_t count,
                        QVL_ID matrix = Q_NULL) {
  std::vector<double> values(count, -1);
  // Only the first count pointers are set and the rest are null, because the call refuses a
  // missing pointer as well as one too many. A value that was not written stays -1.
  const auto output = [&](size_t i) { return i < count ? &values[i] : nullptr; };
  QcalGetCoordinateSystem(id, target, reference, form, matrix, output(0), output(1), output(2), output(3));
  return values;
}

std::vector<double> OriginOf(QVL_ID id, int64_t target, int64_t reference = Q_DEFAULT) {
  return Get(id, target, reference, Q_POSE_TRANSLATION, 3);
}

// Puts a system at a point, with its x axis along the absolute y axis.
void PlaceTurned(QVL_ID id, int64_t system, std::vector<double> origin) {
  // The position comes first because a translation given in the absolute system replaces the whole
  // pose, and with it any turn. The turn is then made in the system itself, which leaves its
  // origin in place.
  Set(id, system, kAbsolute, Q_POSE_TRANSLATION, std::move(origin));
  Set(id, system, system, Q_POSE_ABOUT_Z, {90});
}

OwnedId NewMatrix(int64_t size, int64_t type = 64 + Q_FLOAT) {
  return OwnedId(QbufCreate(Q_ARRAY, size, size, 1, type));
}

TEST_P(RelativeOrigin, IsPlacedAndMovedAlikeInEveryPlanarCalibration) {
  const OwnedId objects[] = {DoublingContext(Q_UNIFORM_TRANSFORMATION),
                             DoublingContext(Q_LINEAR_INTERPOLATION), DoublingContext(Q_PLANAR_PERSPECTIVE),
                             UniformImage()};
  for (const QVL_ID id : objects) {
    // At 90 degrees the x axis points up in the image, and the y axis to the right.
    QcalRelativeOrigin(id, 10, 30, Q_DEFAULT, 90, Q_DEFAULT);
    // Pixel (6, 10) doubles to (12, 20), which is (2, -10) from the origin. Along the turned axes
    // that is (10, 2).
    EXPECT_THAT(WorldOf(id, 6, 10), Near(10, 2));
    // Q_MOVE_POSE counts from the present pose: 4 along x is up and 1 along y is to the right, so
    // the origin goes from (10, 30) to (11, 26). The point becomes (10 - 4, 2 - 1) = (6, 1), and
    // the half turn negates it.
    QcalRelativeOrigin(id, 4, 1, 0, 180, Q_MOVE_POSE);
    EXPECT_THAT(WorldOf(id, 6, 10), Near(-6, -1));
    // An image given its calibration by QcalUniform has no relative system defined, and placing the
    // origin does not define one.
    if (id == objects[3]) {
      OriginOf(id, kRelative);
      EXPECT_TRUE(Refused("An undefined coordinate system is used."));
    } else {
      EXPECT_THAT(OriginOf(id, kRelative), Near(11, 26, 0));
    }
    // The turns add up, 90 + 180, also for the image whose relative system cannot be read.
    EXPECT_NEAR(Inquire(id, Q_RELATIVE_ANGLE), 270, 1e-9);

    QcalRelativeOrigin(id, 0, 0, 1, 0, Q_DEFAULT);
    EXPECT_TRUE(Refused("(as with Q_LINEAR_INTERPOLATION), Z coordinate must be set to Q_NULL."));
  }
}

TEST_P(RelativeOrigin, FollowsItsControlsAndTheTool) {
  for (const int64_t mode : {Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION}) {
    const OwnedId context = NewContext(mode);
    // The tool stands at 100 while the calibration is made, so the result must not contain that
    // position. Only the move to 103 counts afterwards, which adds 3 to x.
    QcalControlDouble(context, Q_TOOL_POSITION_X, 100);
    CalibrateFrom(context, kFivePixels, Doubled);
    EXPECT_THAT(WorldOf(context, 6, 10), Near(12, 20));
    QcalControlDouble(context, Q_TOOL_POSITION_X, 103);
    EXPECT_THAT(WorldOf(context, 6, 10), Near(15, 20));

    // Three single controls have to end in the same pose as one call of QcalRelativeOrigin. The
    // point (15, 20) is (5, -10) from the origin, which is (10, 5) along the turned axes.
    QcalControlDouble(context, Q_RELATIVE_ANGLE, 90);
    QcalControlDouble(context, Q_RELATIVE_X, 10);
    QcalControlDouble(context, Q_RELATIVE_Y, 30);
    EXPECT_THAT(WorldOf(context, 6, 10), Near(10, 5));
  }
}

TEST_P(RelativeOrigin, TurnsCounterClockwiseInAMirroredWorldOnlyOnRequest) {
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);
  CalibrateFrom(context, kFivePixels, [](Xy p) { return Xy{p[0], -p[1]}; });
  QcalRelativeOrigin(context, 0, 0, 0, 90, Q_DEFAULT);
  // Pixel (0, 5) lies at (0, -5) in this world. By default the x axis turns to the negative y
  // axis, so the point is at 5 on it. With the control enabled it turns the other way, which gives
  // -5.
  EXPECT_THAT(WorldOf(context, 0, 5), Near(5, 0));
  QcalControlInt64(context, Q_RELATIVE_ANGLE_CCW, Q_ENABLE);
  QcalRelativeOrigin(context, 0, 0, 0, 90, Q_DEFAULT);
  EXPECT_THAT(WorldOf(context, 0, 5), Near(-5, 0));
}

TEST_P(RelativeOrigin, CanLeaveAnImagesPlanarTransformAlone) {
  const OwnedId image = UniformImage(), region(QbufRegion(image, 1, 1, 8, 8));
  // The flag separates two things that otherwise change together: the stored system moves to (10,
  // 30), which the region sees as well, but the conversion still gives the doubled pixel (12, 20).
  QcalRelativeOrigin(image, 10, 30, 0, 0, Q_REPLACE_POSE + Q_DO_NOT_MODIFY_CORRECTED_INFO);
  EXPECT_THAT(OriginOf(region, kRelative), Near(10, 30, 0));
  EXPECT_THAT(WorldOf(image, 6, 10), Near(12, 20));
  EXPECT_THAT(WorldOf(region, 5, 9), Near(12, 20));
}

TEST_P(RelativeOrigin, MovesARegionWithAnotherToolThanItsParentsAndKeepsTheirConversionsApart) {
  const OwnedId context = DoublingContext(Q_PLANAR_PERSPECTIVE), image = ImageOf(context);
  const OwnedId region(QbufRegion(image, 1, 1, 8, 8));
  // The region takes the tool where it is now, the image keeps the one at its association.
  QcalControlDouble(context, Q_TOOL_POSITION_X, 5);
  QcalAssociate(context, region, Q_DEFAULT);
  // Associated directly, the region converts its own pixel: 2 * 5 + 5 = 15 and 2 * 9 = 18, without
  // its offset in the image.
  EXPECT_THAT(WorldOf(region, 5, 9), Near(15, 18));
  QcalRelativeOrigin(image, 1, 0, 0, 0, Q_DEFAULT);
  EXPECT_THAT(WorldOf(image, 6, 10), Near(11, 20));
  // Moving the parent places the region in it again, so the pixel counts as (6, 10). It keeps its
  // own tool, however: x is 12 + 5 - 1 = 16, against 12 - 1 = 11 for the image.
  EXPECT_THAT(WorldOf(region, 5, 9), Near(16, 20));
  // Asked once more, because the conversion for the region must not have replaced that of the
  // image.
  EXPECT_THAT(WorldOf(image, 6, 10), Near(11, 20));
}

TEST_P(CoordinateSystems, CombineAPoseWithTheReferenceAndTheTarget) {
  // The pose is the translation (1, 2, 3) each time. Along axes turned by 90 degrees its plane
  // part becomes (-2, 1), so a move from (10, 0, 0) ends at (8, 1, 3). Without a flag, the tool as
  // reference gives a new pose counted from the tool's origin: (0 - 2, 100 + 1, 3).
  const struct {
    int64_t reference, combination;
    std::array<double, 3> origin;
    double turn;
  } cases[] = {
      {kAbsolute, Q_REPLACE_POSE, {1, 2, 3}, 0},
      {kAbsolute, Q_MOVE_POSE, {11, 2, 3}, 90},
      {kRelative, Q_REPLACE_POSE, {8, 1, 3}, 90},
      {kRelative, Q_MOVE_POSE, {8, 1, 3}, 90},
      {kTool, 0, {-2, 101, 3}, 90},
      {kTool, Q_MOVE_POSE, {8, 1, 3}, 90},
  };
  const OwnedId context = NewContext(Q_PINHOLE_CAMERA);
  PlaceTurned(context, kTool, {0, 100, 0});
  for (const auto& [reference, combination, origin, turn] : cases) {
    SCOPED_TRACE(testing::Message() << reference << " " << combination);
    // Every case changes the relative system, so it is put back before the next one.
    PlaceTurned(context, kRelative, {10, 0, 0});
    Set(context, kRelative, reference, Q_POSE_TRANSLATION + combination, {1, 2, 3});
    EXPECT_THAT(OriginOf(context, kRelative), Near(origin[0], origin[1], origin[2]));
    EXPECT_THAT(Get(context, kRelative, kAbsolute, Q_POSE_EULER_XYZ, 3), Near(0, 0, turn));
  }

  // A turn in the tool system goes around the tool's origin.
  PlaceTurned(context, kRelative, {10, 0, 0});
  // The half turn around (0, 100) takes (10, 0) to (-10, 200). Seen from the tool, whose x axis is
  // the absolute y axis, that point is 100 along x and 10 along y.
  Set(context, kRelative, kTool, Q_POSE_ABOUT_Z + Q_MOVE_POSE, {180});
  EXPECT_THAT(OriginOf(context, kRelative), Near(-10, 200, 0));
  EXPECT_THAT(OriginOf(context, kRelative, kTool), Near(100, 10, 0));
  EXPECT_THAT(OriginOf(context, kAbsolute, kTool), Near(-100, 0, 0));

  // Defaults throughout put the system back on the absolute one. The quaternion of no turn is (1,
  // 0, 0, 0), with its scalar part first.
  Set(context, kRelative, Q_DEFAULT, Q_DEFAULT);
  EXPECT_THAT(Get(context, kRelative, kAbsolute, Q_POSE_QUATERNION, 4), Near(1, 0, 0, 0));
}

TEST_P(CoordinateSystems, TravelInMatricesThatAreRigid) {
  const OwnedId context = NewContext(Q_PINHOLE_CAMERA), floats = NewMatrix(4, 32 + Q_FLOAT),
                doubles = NewMatrix(3);
  // Row by row, a quarter turn about z with the translation (5, 6, 7) in the last column.
  std::array<float, 16> pose = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
  QbufWrite(floats, pose.data());
  Set(context, kTool, kAbsolute, Q_POSE_MATRIX_4X4, {}, floats);

  // This makes the first column (0.1, 1, 0), which is no longer of length 1. The refused matrix
  // must leave the earlier pose in place, which the reads below confirm.
  pose[0] = 0.1F;
  QbufWrite(floats, pose.data());
  Set(context, kTool, kAbsolute, Q_POSE_MATRIX_4X4, {}, floats);
  EXPECT_TRUE(Refused("The rotation sub-matrix of the homogeneous matrix is not orthonormal."));

  std::array<double, 9> rotation{};
  Get(context, kTool, kAbsolute, Q_POSE_MATRIX_3X3, 0, doubles);
  QbufRead(doubles, rotation.data());
  EXPECT_THAT(rotation, Near(0, -1, 0, 1, 0, 0, 0, 0, 1));
  EXPECT_THAT(OriginOf(context, kTool), Near(5, 6, 7));
  // The pose is 7 above the plane, so the answer is 0 although its turn is about z only.
  EXPECT_THAT(Get(context, kTool, kAbsolute, Q_POSE_KEEPS_PLANE, 1), Near(0));
}

TEST_P(CoordinateSystems, KeepTheCameraOnTheToolWhileTheyAreLinked) {
  const OwnedId context = NewContext(Q_PINHOLE_CAMERA);
  // While the two are not linked, the camera can be placed against the tool without taking it
  // along. This sets the offset (1, 0, 5) that the linked moves below have to preserve.
  QcalControlInt64(context, Q_TOOL_LINK, Q_DISABLE);
  PlaceTurned(context, kTool, {10, 0, 0});
  Set(context, kCamera, kTool, Q_POSE_TRANSLATION, {1, 0, 5});
  EXPECT_THAT(OriginOf(context, kTool), Near(10, 0, 0));

  QcalControlInt64(context, Q_TOOL_LINK, Q_ENABLE);
  Set(context, kTool, kAbsolute, Q_POSE_TRANSLATION, {20, 0, 0});
  EXPECT_THAT(OriginOf(context, kCamera), Near(21, 0, 5));
  // Now the camera leads and the tool follows. The offset turns with the camera to (0, 1, 5), so
  // the tool ends at (0, -1, -5).
  PlaceTurned(context, kCamera, {0, 0, 0});
  EXPECT_THAT(OriginOf(context, kTool), Near(0, -1, -5));
  // Writing one coordinate of the tool also gives up its turn: the camera is at (0, -1, 0) plus
  // the offset (1, 0, 5) along the absolute axes.
  QcalControlDouble(context, Q_TOOL_POSITION_Z, 0);
  EXPECT_THAT(OriginOf(context, kCamera), Near(1, -1, 5));
}

TEST_P(CoordinateSystems, OfARecordAreReachedThroughTheTargetSetting) {
  const OwnedId context = AccumulatingContext();
  // The setting decides whose systems the calls address. The pose is written to the last
  // calibration record and read back as the last record, while the context's own tool stays at 0.
  QcalControlInt64(context, Q_COORDINATE_SYSTEM_TARGET, Q_TARGET_LAST_CALIBRATION_RECORD);
  Set(context, kTool, kBase, Q_POSE_TRANSLATION, {1, 2, 3});
  QcalControlInt64(context, Q_COORDINATE_SYSTEM_TARGET, Q_TARGET_LAST_RECORD);
  EXPECT_THAT(OriginOf(context, kTool), Near(1, 2, 3));
  QcalControlInt64(context, Q_COORDINATE_SYSTEM_TARGET, Q_TARGET_CONTEXT);
  EXPECT_THAT(OriginOf(context, kTool), Near(0, 0, 0));

  // Nothing here has made a displacement record, so both reading and writing find no system.
  QcalControlInt64(context, Q_COORDINATE_SYSTEM_TARGET, Q_TARGET_LAST_DISPLACEMENT_RECORD);
  OriginOf(context, kTool);
  EXPECT_TRUE(Refused(kUndefined));
  Set(context, kRelative, kAbsolute, Q_DEFAULT);
  EXPECT_TRUE(Refused(kUndefined));
}

TEST_P(CoordinateSystems, OfAnImageChangeWhateverTheTargetSettingIs) {
  const OwnedId context = DoublingContext(Q_PLANAR_PERSPECTIVE), image = ImageOf(context);
  QcalControlInt64(context, Q_COORDINATE_SYSTEM_TARGET, Q_TARGET_LAST_RECORD);
  EXPECT_THAT(WorldOf(image, 6, 10), Near(12, 20));
  // For this image the flag does not hold the conversion back as it does for one calibrated by
  // QcalUniform: x goes from 12 to 12 - 2 = 10.
  Set(image, kRelative, kAbsolute, Q_POSE_TRANSLATION + Q_DO_NOT_MODIFY_CORRECTED_INFO, {2, 0, 0});
  EXPECT_THAT(WorldOf(image, 6, 10), Near(10, 20));
}

TEST_P(CoordinateSystems, RefuseWhatWouldReachOutsideTheirTables) {
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA), planar = DoublingContext(Q_DEFAULT),
                image = NewImage();
  const OwnedId small = NewMatrix(3), large = NewMatrix(4), integers = NewMatrix(3, 32 + Q_SIGNED);
  const struct {
    QVL_ID id;
    int64_t target, reference, form;
    QVL_ID matrix;
    std::string_view message;
  } cases[] = {
      {camera, 4, kAbsolute, Q_POSE_MATRIX_3X3, small, "Invalid coordinate system."},
      {camera, kTool, -1, Q_POSE_MATRIX_3X3, small, "Invalid coordinate system."},
      {camera, kTool, Q_PIXEL_COORDINATE_SYSTEM, Q_POSE_MATRIX_3X3, small, "Invalid coordinate system."},
      {camera, kTool, kAbsolute, 16, Q_NULL, "Invalid pose expression (InquireType)."},
      {camera, kTool, kAbsolute, -1, Q_NULL, "Invalid pose expression (InquireType)."},
      {camera, kTool, kAbsolute, Q_POSE_MATRIX_3X3, Q_NULL,
       "A MatrixId is required for this call, and Q_NULL was given."},
      {camera, kTool, kAbsolute, Q_POSE_MATRIX_3X3, image, "The given MatrixId is not a Q_ARRAY."},
      {camera, kTool, kAbsolute, Q_POSE_MATRIX_3X3, large, "The given MatrixId should have a size of 3x3."},
      {camera, kTool, kAbsolute, Q_POSE_MATRIX_4X4, small, "The given MatrixId should have a size of 4x4."},
      {camera, kTool, kAbsolute, Q_POSE_MATRIX_3X3, integers,
       "The given MatrixId's type should be 32+Q_FLOAT."},
      {camera, kTool, kAbsolute, Q_POSE_TRANSLATION, small, "A MatrixId is not needed for this call"},
      {image, kRelative, kAbsolute, Q_POSE_MATRIX_3X3, small,
       "should be either a calibration context or a QVL object"},
      {camera, kTool, kCamera, Q_POSE_MATRIX_3X3, small, kUndefined},
      {camera, kTool, kBase, Q_POSE_MATRIX_3X3, small, kUndefined},
  };
  // Each row has to be refused with the same message by both directions. Set() passes no numbers
  // and Get() asks for none, so nothing but the row itself can be at fault.
  for (const auto& [id, target, reference, form, matrix, message] : cases) {
    Set(id, target, reference, form, {}, matrix);
    EXPECT_TRUE(Refused(message)) << message;
    Get(id, target, reference, form, 0, matrix);
    EXPECT_TRUE(Refused(message)) << message;
  }

  Set(camera, kAbsolute, kTool, Q_DEFAULT);
  EXPECT_TRUE(Refused("The absolute coordinate system cannot be modified."));
  Set(ImageOf(camera), kTool, kAbsolute, Q_DEFAULT);
  EXPECT_TRUE(Refused("Only Q_RELATIVE_COORDINATE_SYSTEM can be changed on this object type."));
  // Even a move by the identity needs a pose to start from, and the camera system of this context
  // has none yet.
  Set(camera, kCamera, kAbsolute, Q_IDENTITY + Q_MOVE_POSE);
  EXPECT_TRUE(Refused(kUndefined));
  Set(planar, kRelative, kAbsolute, Q_DEFAULT);
  EXPECT_TRUE(Refused("then QcalSetCoordinateSystem() is unavailable."));
  // Some forms work in one direction only: this one can be read but not written, and a turn about
  // a single axis can be written but not read.
  Set(camera, kTool, kAbsolute, Q_POSE_KEEPS_PLANE, {1});
  EXPECT_TRUE(Refused("Invalid pose expression"));
  Get(camera, kTool, kAbsolute, Q_POSE_ABOUT_Z, 1);
  EXPECT_TRUE(Refused("Invalid pose expression"));
}

TEST_P(CoordinateSystems, OfAnImageWithConstantPixelSizeStayInTheirPlane) {
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA), image = UniformImage();
  // Restoring gives the image a camera context but leaves its constant pixel size, so its relative
  // system may only move within the plane.
  QcalAssociate(camera, image, Q_RESTORE_CALIBRATION);
  ASSERT_TRUE(NoError());
  Set(image, kRelative, kAbsolute, Q_POSE_TRANSLATION, {4, 0, 0});
  // The offset is where the world origin lies from the relative one, hence the opposite sign of
  // the move by 4.
  EXPECT_NEAR(Inquire(image, Q_WORLD_OFFSET_X), -4, 1e-9);

  constexpr std::string_view kLeavesPlane =
      "Cannot change orientation or Z translation of the Q_RELATIVE_COORDINATE_SYSTEM of an image";
  Set(image, kRelative, kAbsolute, Q_POSE_ABOUT_X, {1});
  EXPECT_TRUE(Refused(kLeavesPlane));
  Set(image, kRelative, kAbsolute, Q_POSE_TRANSLATION, {0, 0, 0.001});
  EXPECT_TRUE(Refused(kLeavesPlane));
  // The refused poses must not have been stored in part: the origin is still that of the last
  // accepted call.
  EXPECT_THAT(OriginOf(image, kRelative), Near(4, 0, 0));

  // For a depth map that is a small part of one grey level.
  QcalControlDouble(image, Q_Z_REFERENCE, 1);
  Set(image, kRelative, kAbsolute, Q_POSE_TRANSLATION, {0, 0, 0.001});
}

TEST_F(CoordinateSystemChecks, HoldTheResultsOfOtherModulesToTheirPlane) {
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA);
  // The object has a type number and an int that only stands for contents. The core takes over the
  // int, and the returned OwnedId frees the object.
  const auto newResult = [&](int64_t type) {
    OwnedId result(core::AdoptObject(core::ObjectType{type}, std::make_unique<int>()));
    QcalAssociate(camera, result, Q_DEFAULT);
    return result;
  };
  // Two types under different rules: the first may move within its plane, and the second refuses
  // even a reset to the defaults.
  const OwnedId movable = newResult(0x20040002), fixed = newResult(0x24000004);
  Set(movable, kRelative, kAbsolute, Q_POSE_TRANSLATION, {1, 2, 0});
  EXPECT_THAT(OriginOf(movable, kRelative), Near(1, 2, 0));
  Set(movable, kRelative, kAbsolute, Q_POSE_ABOUT_Y, {5});
  EXPECT_TRUE(Refused("Unable to change the orientation or the Z translation"));
  Set(fixed, kRelative, kAbsolute, Q_DEFAULT);
  EXPECT_TRUE(Refused("Cannot change Q_RELATIVE_COORDINATE_SYSTEM for this object."));
}

TEST_F(CoordinateSystemChecks, RefuseStrayFlagsAndParameters) {
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA);
  for (const int64_t flags : {Q_REPLACE_POSE + Q_MOVE_POSE, 0x400}) {
    Set(camera, kTool, kAbsolute, Q_IDENTITY + flags);
    EXPECT_TRUE(Refused("Invalid TransformType combination flags."));
  }
  // A translation needs three numbers and gets two, so the third arrives as Q_DEFAULT. The next
  // call has the opposite mistake, for 0 counts as a number that was given.
  Set(camera, kTool, kAbsolute, Q_POSE_TRANSLATION, {1, 2});
  EXPECT_TRUE(Refused("Used double in given parameters must not be Q_DEFAULT."));
  Set(camera, kTool, kAbsolute, Q_POSE_ABOUT_X, {1, 0});
  EXPECT_TRUE(Refused("Unused double in given parameters must be Q_DEFAULT."));
  // This form fills four numbers, so the fourth pointer is missing. The translation after it fills
  // three and is given one too many.
  Get(camera, kTool, kAbsolute, Q_POSE_AXIS_ANGLE, 3);
  EXPECT_TRUE(Refused("Used double pointers in given parameters must not be Q_NULL."));
  Get(camera, kTool, kAbsolute, Q_POSE_TRANSLATION, 4);
  EXPECT_TRUE(Refused("Unused double pointers in given parameters must be Q_NULL."));
  Set(AccumulatingContext(), kTool, kAbsolute, Q_DEFAULT);
  EXPECT_TRUE(Refused("While calibrating, the Q_TOOL_COORDINATE_SYSTEM must be moved using"));

  QcalRelativeOrigin(NewImage(), 0, 0, 0, 0, 0);
  EXPECT_TRUE(Refused("The Id passed should be either a calibration context"));
  QcalRelativeOrigin(camera, 0, 0, 0, 0, Q_DO_NOT_MODIFY_CORRECTED_INFO);
  EXPECT_TRUE(Refused("Invalid control flag."));
  // The flag is valid this time, so the call gets as far as the state of the context, which was
  // never calibrated.
  QcalRelativeOrigin(camera, 0, 0, 0, 0, Q_DEFAULT);
  EXPECT_TRUE(Refused("QcalRelativeOrigin() supported after successful call to QcalGrid / List / Uniform."));
}

}  // namespace
}  // namespace qvl::test
