/*
 * Round trips of calibration contexts through files, memory and streams, run against the public
 * calls. A typical test builds a context, records its answers with Observe, saves it, restores it
 * or loads it over another, and asks Agree whether the answers match; many also compare the saved
 * bytes. Refusals are tested on streams patched item by item with the helpers in the middle, from
 * PayloadOf to DoublesOf, which know the 64-bit layout only. A refused stream must give its error,
 * leave the target as it was and leave no live object. Errors are held until taken, so a test that
 * provokes one takes or checks it before it goes on. The last tests run on two roads, with
 * parameter checking on and off.
 */
#include <qvl/qvlio.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "calibrated_contexts.h"
#include "platform/core/objects.h"
#include "support/conversion_oracle.h"
#include "support/scene_image.h"
#include "support/stored_value_oracle.h"
#include "support/temporary_directory.h"
#include "support/temporary_registry.h"

namespace qvl::test {
namespace {

// The two literals are joined by the compiler, so the macro has to expand to a string literal and
// not to a path object.
const std::filesystem::path kFixtures = QVL_TEST_SOURCE_DIR "/fixtures";

// Gives each test its own folder and a file name in it. No file exists at path_ until a test
// writes one, which ACutOrMissingFileGivesBothReports relies on in its first round.
class SaveAndRestore : public ApiTest {
 protected:
  // Has to stay ahead of path_, since members are initialised in the order of their declaration
  // and path_ is built from this folder.
  TemporaryDirectory folder_;
  const std::filesystem::path path_ = folder_ / "camera.qca";
};

// Gives a context settings whose loss or leftover shows up in a comparison. It works on calibrated
// and uncalibrated contexts alike, and is used on the source of a save as well as on the target of
// a load.
void ChangeEverySetting(QVL_ID context) {
  // Some of these numbers are expected again further down: 6.5 for the Y scale and 1 for the
  // second switch in AbsentSettingsTakeTheirDefaultsAndRefusedOnesAreIgnored, and 8.5 for the
  // second value of the pair in AValueOfACameraPairIsReadWithoutItsPartner. Change them in both
  // places.
  const std::pair<int64_t, double> settings[] = {{Q_STORED_CHOICE_1, Q_CHOICE_B},
                                                 {Q_STORED_CHOICE_2, Q_CHOICE_A},
                                                 {Q_STORED_SWITCH_1, 1},
                                                 {Q_STORED_SWITCH_2, 1},
                                                 {Q_CORRECTION_MODE, Q_USER_DEFINED},
                                                 {Q_KEEP_WARP_MAPS, Q_DISABLE},
                                                 {Q_WARP_MAP_FORMAT, Q_MAPS_16_BIT},
                                                 {Q_TOOL_LINK, Q_DISABLE},
                                                 {Q_GRID_HINT_PIXEL_X, 1.5},
                                                 {Q_GRID_HINT_PIXEL_Y, 2.5},
                                                 {Q_USER_OFFSET_X, 3.5},
                                                 {Q_USER_OFFSET_Y, 4.5},
                                                 {Q_USER_SCALE_X, 5.5},
                                                 {Q_USER_SCALE_Y, 6.5},
                                                 {Q_GRID_DOT_POLARITY, Q_DARK_DOTS},
                                                 {Q_RELATIVE_ANGLE_CCW, Q_ENABLE},
                                                 {Q_GRID_PARTIAL, Q_ENABLE},
                                                 {Q_GRID_FIDUCIAL, Q_CODE_FIDUCIAL},
                                                 {Q_GRID_HINT_ANGLE_X, 33},
                                                 {Q_GRID_SHAPE, Q_FREE_SHAPE},
                                                 {Q_WORLD_POINT_SYSTEM, Q_RELATIVE_COORDINATE_SYSTEM},
                                                 {Q_CAMERA_SLANT, 10},
                                                 {Q_CAMERA_SPARE_2, 7.5},
                                                 {Q_CAMERA_SPARE_PAIR_2, 8.5}};
  for (const auto& [type, value] : settings)
    QcalControlDouble(context, type, value);
  // Set for spatial models alone, so that the function can be called for a context of any mode.
  if (Inquire(context, Q_MODEL_KIND) == Q_SPATIAL_MODEL)
    QcalControlDouble(context, Q_POSE_CONFIDENCE, 95);
}

TEST_F(SaveAndRestore, ARestoredContextOfAnyModeAnswersAsTheSavedOneDid) {
  for (const int64_t mode : kModes) {
    const SceneContext calibrated = Calibrated(mode);
    ChangeEverySetting(calibrated);
    const OwnedId fresh = NewContext(mode);
    // The braces turn both owners into plain IDs, as an initializer list needs elements of one
    // type. The calibrated context carries changed settings and the fresh one its defaults, so
    // both kinds of value make the trip.
    for (const QVL_ID context : {QVL_ID{calibrated}, QVL_ID{fresh}}) {
      QcalSaveA(path_.c_str(), context, Q_DEFAULT);
      EXPECT_TRUE(Agree(Observe(RestoreFromFile(path_)), Observe(context))) << "mode " << mode;
      // A file holds exactly the bytes of a memory stream, with nothing added around them. The
      // size that the context reports beforehand must therefore equal the size of the file.
      EXPECT_EQ(ReadFile(path_), SaveToMemory(context));
      EXPECT_EQ(Inquire(context, Q_STREAM_SIZE), std::filesystem::file_size(path_));
      // Asks the file itself for its mode, without making a context from it.
      EXPECT_EQ(StreamFile(path_, Q_INQUIRE_CALIBRATION_MODE), mode);
    }
  }
}

TEST_F(SaveAndRestore, EveryVersionCarriesTheModesThatItKnows) {
  for (const int64_t mode : kModes) {
    const SceneContext context = Calibrated(mode);
    Observations expected = Observe(context);
    // The versions lie on both sides of 9.0, with 8.9 and 9.0 as the nearest neighbours of the
    // limit.
    for (const double version : {8.0, 8.4, 8.9, 9.0, 9.1, 10.2}) {
      // Below 9.0 only planar models can be written. A planar context thus goes through all six
      // versions, and a spatial one through 9.0, 9.1 and 10.2.
      if (version >= 9 || Inquire(context, Q_MODEL_KIND) == Q_PLANAR_MODEL) {
        EXPECT_TRUE(Agree(Observe(RestoreFromMemory(SaveToMemory(context, version))), expected))
            << mode << " at " << version;
        // A calibration record is sized for the stream at the current version, whatever its own.
        EXPECT_LE(SaveToMemory(context, version).size(), SaveToMemory(context).size()) << mode;
      }
    }
  }
}

TEST_F(SaveAndRestore, AMirroredGridKeepsItsRecordAndItsAngles) {
  const Scene scene({.width = 320, .height = 256, .focal = 400, .tiltDegrees = 20, .grid = {4, 5, 50, 50}});
  const OwnedId image(Render(scene, DotGrid(scene.grid(), 10)).ToBuffer());
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);
  // The counter-clockwise y axis is what mirrors the grid here. The assertion on Q_AXES_FLIPPED
  // below makes sure that it did, since otherwise the test would pass on an ordinary grid.
  QcalGrid(context, image, 1, 2, 0, 4, 5, 50, 50, Q_DEFAULT, Q_DOT_GRID + Q_Y_AXIS_COUNTER_CLOCKWISE);
  QcalRelativeOrigin(context, 5, 6, 0, 25, Q_DEFAULT);
  ASSERT_EQ(Inquire(context, Q_AXES_FLIPPED), 1);
  // One version for each layout: 8.5 is written in the 32-bit one and 10.2 in the 64-bit one.
  for (const double version : {8.5, 10.2})
    EXPECT_TRUE(Agree(Observe(RestoreFromMemory(SaveToMemory(context, version))), Observe(context)))
        << version;
}

// Either way up, mirrored or seen from behind, displaced, fixtured and moved, also out of the plane of a
// planar model: each comes back as it was, and saves the bytes that it was restored from.
TEST_F(SaveAndRestore, EveryCalibrationThatTheCallsMakeComesBackAndSavesItsOwnBytes) {
  const Scene scene({.width = 320, .height = 256, .focal = 400, .tiltDegrees = 20, .grid = {4, 5, 50, 50}});
  const OwnedId gridImage(Render(scene, DotGrid(scene.grid(), 10)).ToBuffer());
  // Calibrates from a rendered image instead of a list of points, so that the record of a grid is
  // stored too. The image is captured by reference and must outlive the calls.
  const auto fromGrid = [&](int64_t ySense) {
    SceneContext context(Q_PLANAR_PERSPECTIVE, scene);
    QcalGrid(context, gridImage, 1, 2, 0, 4, 5, 50, 50, Q_DEFAULT, Q_DOT_GRID + ySense);
    QcalRelativeOrigin(context, 5, 6, 0, 25, Q_DEFAULT);
    return context;
  };
  // Negating y alone reverses the handedness of the world points: (50, 50) becomes (50, -50) while
  // its pixel stays where it was. The calibration can then only fit with flipped axes.
  const auto mirrored = [] {
    SceneContext context(Q_LINEAR_INTERPOLATION, TiltedScene());
    PointPairs points = TiltedScene().GridPoints();
    for (double& y : points.worldY)
      y = -y;
    context.Calibrate(points);
    return context;
  };
  // A tilt of 150 degrees is past 90, so the camera looks at the back of the plane and sees the
  // grid mirrored, although the points themselves are not changed.
  const auto fromBehind = [] {
    const Scene behind({.distortion = 0.1, .tiltDegrees = 150, .grid = {4, 5, 50, 50}});
    SceneContext context(Q_PINHOLE_CAMERA, behind);
    context.Calibrate(behind.GridPoints());
    return context;
  };
  // Calibrates twice: the first run gives the camera, and the second, on a view with another tilt,
  // displaces it.
  const auto displaced = [] {
    SceneContext context = Calibrated(Q_PINHOLE_CAMERA);
    context.Calibrate(TiltedScene(40).GridPoints(), Q_DISPLACE_CAMERA_COORD);
    return context;
  };
  // Moves the relative system by (10, -20) and turns it by 33 within the plane, for a mode that
  // the caller chooses.
  const auto fixtured = [](int64_t mode) {
    SceneContext context = Calibrated(mode);
    QcalFixtureDouble(context, Q_NULL, Q_MOVE_RELATIVE, Q_LOCATION_POINT_AND_ANGLE, Q_NULL, 10, -20, 33,
                      Q_DEFAULT);
    return context;
  };
  // Applies two moves to the pose that the system already has, first a turn about three axes and
  // then a shift. The result has neither a plain rotation nor a plain translation, so an element
  // stored in the wrong place shows.
  const auto moved = [](int64_t mode, int64_t system) {
    SceneContext context = Calibrated(mode);
    QcalSetCoordinateSystem(context, system, Q_DEFAULT, Q_POSE_EULER_ZYX + Q_MOVE_POSE, Q_NULL, 10, -25, 170,
                            Q_DEFAULT);
    QcalSetCoordinateSystem(context, system, Q_DEFAULT, Q_POSE_TRANSLATION + Q_MOVE_POSE, Q_NULL, 4, 5, -6,
                            Q_DEFAULT);
    return context;
  };
  // Each lambda has a type of its own, and std::function gives them a common one for the table.
  // The makers run only in the loop and in the checks after it, while the locals that they refer
  // to are still alive.
  const std::pair<const char*, std::function<SceneContext()>> makers[] = {
      {"a grid with its y axis clockwise", [&] { return fromGrid(Q_Y_AXIS_CLOCKWISE); }},
      {"a grid with its y axis counter-clockwise", [&] { return fromGrid(Q_Y_AXIS_COUNTER_CLOCKWISE); }},
      {"a mirrored list", mirrored},
      {"a camera seen from behind its grid", fromBehind},
      {"a displaced camera", displaced},
      {"a fixtured linear calibration", [&] { return fixtured(Q_LINEAR_INTERPOLATION); }},
      {"a fixtured camera", [&] { return fixtured(Q_PINHOLE_CAMERA); }},
      {"a camera whose relative system was moved",
       [&] { return moved(Q_PINHOLE_CAMERA, Q_RELATIVE_COORDINATE_SYSTEM); }},
      {"a robot whose base was moved", [&] { return moved(Q_3D_ROBOTICS, Q_ROBOT_BASE_COORDINATE_SYSTEM); }},
      {"a perspective whose relative system was turned out of its plane",
       [] {
         // Turning by 72 about Y takes the relative system out of the plane that a planar model
         // maps, a state that a stream of a planar calibration must be able to carry as well.
         SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE);
         QcalSetCoordinateSystem(context, Q_RELATIVE_COORDINATE_SYSTEM, Q_TOOL_COORDINATE_SYSTEM,
                                 Q_POSE_ABOUT_Y + Q_DO_NOT_MODIFY_CORRECTED_INFO, Q_NULL, 72, Q_DEFAULT,
                                 Q_DEFAULT, Q_DEFAULT);
         return context;
       }},
  };
  for (const auto& [what, make] : makers) {
    SCOPED_TRACE(what);
    const SceneContext context = make();
    // Checked before anything is compared: if a call in a maker failed, the context could still
    // agree with its restored copy, and the case would prove nothing about the state that it is
    // named for.
    ASSERT_EQ(context.Status(), Q_STATUS_CALIBRATED);
    ASSERT_TRUE(NoError());
    const Bytes saved = SaveToMemory(context);
    const OwnedId restored = RestoreFromMemory(saved);
    ASSERT_NE(restored, Q_NULL);
    EXPECT_TRUE(Agree(Observe(restored), Observe(context)));
    // Stronger than the agreement of the answers, as it also covers what no inquiry reports, such
    // as the order of the items and the last bit of each number.
    EXPECT_EQ(SaveToMemory(restored), saved);
  }
  // The loop's contexts are gone by now, so these three are made again. They confirm that the
  // makers meant to be mirrored or seen from behind really have flipped axes.
  EXPECT_EQ(Inquire(fromGrid(Q_Y_AXIS_COUNTER_CLOCKWISE), Q_AXES_FLIPPED), 1);
  EXPECT_EQ(Inquire(mirrored(), Q_AXES_FLIPPED), 1);
  EXPECT_EQ(Inquire(fromBehind(), Q_AXES_FLIPPED), 1);
}

// Equal answers straight after the restore do not show that the camera still follows its tool.
// Both contexts are therefore given the same tool position afterwards, and must still agree.
TEST_F(SaveAndRestore, ADisplacedCameraStaysDisplacedAndLinkedToItsTool) {
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA);
  ASSERT_EQ(context.Calibrate(TiltedScene(40).GridPoints(), Q_DISPLACE_CAMERA_COORD), Q_STATUS_CALIBRATED);
  const OwnedId restored = RestoreFromMemory(SaveToMemory(context));
  EXPECT_TRUE(Agree(Observe(restored), Observe(context)));
  for (const QVL_ID id : {QVL_ID{context}, QVL_ID{restored}})
    QcalControlDouble(id, Q_TOOL_POSITION_Y, 15);
  EXPECT_TRUE(Agree(Observe(restored), Observe(context)));
}

TEST_F(SaveAndRestore, APrincipalPointThatIsTakenBackStaysInForceForAListOfPoints) {
  for (const int64_t mode : {Q_PINHOLE_CAMERA, Q_3D_ROBOTICS}) {
    const SceneContext context = Calibrated(mode);
    // Only the conversions are held against this value later. The answer about the principal point
    // itself may change when the control takes it back, so a full Observe is compared only between
    // a context and its own restore.
    const Observations expected = ObserveConversions(context);
    const OwnedId restoredBefore = RestoreFromMemory(SaveToMemory(context));
    // The control is applied to the context and to a copy restored before it, since a stream must
    // carry enough for the copy to react in the same way.
    for (const QVL_ID id : {QVL_ID{context}, QVL_ID{restoredBefore}}) {
      QcalControlDouble(id, Q_CAMERA_PRINCIPAL_Y, Q_DEFAULT);
      EXPECT_TRUE(Agree(ObserveConversions(id), expected));
      EXPECT_TRUE(Agree(Observe(RestoreFromMemory(SaveToMemory(id))), Observe(id)));
    }
  }
}

TEST_F(SaveAndRestore, AnAccumulationGoesOnAfterARestoreEvenIfItsLastInputFailed) {
  const RobotCell cell;
  // The reference: the same views accumulated in one context with no save in between.
  const SceneContext uninterrupted(Q_3D_ROBOTICS, cell.views[0]);
  cell.Accumulate(uninterrupted);
  uninterrupted.CompleteAccumulation();

  for (const bool lastInputFails : {false, true}) {
    const SceneContext first(Q_3D_ROBOTICS, cell.views[0]);
    // Starts in another mode than the saved context, so the load has to replace the mode together
    // with the accumulated views.
    const SceneContext second(Q_LINEAR_INTERPOLATION, cell.views[0]);
    for (size_t view = 0; view < cell.views.size(); ++view) {
      // Views 0 and 1 go into the first context. At view 2 its state is saved and loaded into the
      // second, which takes that view and the ones after it and completes the run.
      if (view == 2) {
        if (lastInputFails) {
          // A new image shows no grid, so this input fails. The final comparison with the
          // uninterrupted run demands that it adds nothing and that the failed status does not
          // keep the restored context from going on.
          QcalGrid(first, NewImage(), 0, 0, 0, 9, 11, 20, 20, Q_ACCUMULATE, Q_DOT_GRID);
          ASSERT_EQ(first.Status(), Q_STATUS_GRID_NOT_FOUND);
          // Takes the expected error, so that it is not found by a later check.
          TakeError();
        }
        LoadFromMemory(second, SaveToMemory(first));
      }
      const SceneContext& context = view < 2 ? first : second;
      cell.MoveTool(context, cell.views[view]);
      context.Calibrate(cell.views[view].GridPoints(), Q_ACCUMULATE);
    }
    EXPECT_EQ(second.CompleteAccumulation(), Q_STATUS_CALIBRATED);
    EXPECT_TRUE(Agree(Observe(second), Observe(uninterrupted))) << lastInputFails;
  }
}

// The target is made as unlike the source as possible before the load: it has another calibration,
// flipped axes, changed settings and filled caches. Anything that the load did not replace would
// show as a difference.
TEST_F(SaveAndRestore, ALoadLeavesNothingOfTheEarlierCalibration) {
  for (const int64_t mode : kModes) {
    const SceneContext calibrated = Calibrated(mode);
    const OwnedId fresh = NewContext(mode);
    for (const QVL_ID source : {QVL_ID{calibrated}, QVL_ID{fresh}}) {
      PointPairs mirrored = TiltedScene(10).GridPoints();
      // Exchanging x and y is a reflection: (1, 2) becomes (2, 1). The target thus starts out
      // mirrored.
      std::swap(mirrored.worldX, mirrored.worldY);
      const SceneContext target(Q_PLANAR_PERSPECTIVE, TiltedScene());
      target.Calibrate(mirrored);
      ChangeEverySetting(target);
      Observe(target);  // fills its caches
      LoadFromMemory(target, SaveToMemory(source));
      EXPECT_TRUE(Agree(Observe(target), Observe(source))) << "mode " << mode;
      // The answer must be the target's own ID. An ID copied from the source would point to
      // another context.
      EXPECT_EQ(Inquire(target, Q_OWNING_CALIBRATION), target);
    }
  }
}

TEST_F(SaveAndRestore, ALoadedContextDoesNotCorrectWithTheEarlierMaps) {
  const Scene small({.width = 160, .height = 128, .focal = 200});
  const OwnedId picture(Render(small, Chessboard(small.grid())).ToBuffer());
  // Corrects the picture with the given context and returns the pixels. The buffer takes 64 x 48 =
  // 3072 bytes and must hold the whole image, because QbufRead gets only a pointer and no size.
  const auto correct = [&](QVL_ID context) {
    const OwnedId corrected = NewImage();
    QcalTransformImage(picture, corrected, context, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
    Bytes pixels(64 * 48);
    QbufRead(corrected, pixels.data());
    return pixels;
  };
  const SceneContext source = Calibrated(Q_PLANAR_PERSPECTIVE);
  const SceneContext target(Q_PLANAR_PERSPECTIVE, small);
  target.Calibrate(small.GridPoints());
  // Does two things: it shows that the two contexts correct differently, without which the
  // equality below would say nothing, and it makes the target correct once with its earlier
  // calibration before the load.
  ASSERT_NE(correct(target), correct(source));
  LoadFromMemory(target, SaveToMemory(source));
  EXPECT_EQ(correct(target), correct(source));
}

TEST_F(SaveAndRestore, PathsAndNamesMayHaveAnyCharacter) {
  const SceneContext context = Calibrated(Q_LINEAR_INTERPOLATION);
  // The camera sign lies outside the basic plane and takes two UTF-16 units, so the name is 16
  // units long: 14 up to the last space, and 2 for the sign. With its terminator it fits the 32
  // units read back below.
  const std::u16string name = u"Kamera Süd 相机 📷";
  // The control takes the pointer as an integer, so the string has to stay alive at least until
  // the call returns.
  QcalControlInt64(context, Q_CONTEXT_NAME, reinterpret_cast<int64_t>(name.c_str()));
  const std::filesystem::path path = folder_ / name;
  QcalSaveW(path.u16string().c_str(), context, Q_DEFAULT);

  QVL_ID stored = Q_NULL;
  const OwnedId wide(QcalRestoreW(path.u16string().c_str(), Q_DEFAULT, Q_DEFAULT, &stored));
  const OwnedId narrow = RestoreFromFile(path);
  // The ID comes back twice, as the return value and through the pointer, and both must be the
  // same. Only one of them is owned, so the context is freed once.
  EXPECT_EQ(stored, wide);
  for (const QVL_ID restored : {QVL_ID{wide}, QVL_ID{narrow}}) {
    char16_t text[32] = u"";
    QcalInquire(restored, Q_CONTEXT_NAME, text);
    EXPECT_EQ(text, name);
  }
}

TEST_F(SaveAndRestore, ARestoredContextIsOnTheSystemAsGivenAndAFailedOneLeavesTheCallersId) {
  QcalSaveA(path_.c_str(), Calibrated(Q_LINEAR_INTERPOLATION), Q_DEFAULT);
  for (const QVL_ID system : {QVL_ID{Q_DEFAULT}, QVL_ID{Q_HOST_SYSTEM}}) {
    QVL_ID stored = Q_NULL;
    const OwnedId restored(QcalRestoreA(path_.c_str(), system, Q_DEFAULT, &stored));
    EXPECT_EQ(stored, restored);
    EXPECT_EQ(Inquire(restored, Q_ALLOCATED_ON), static_cast<double>(system));
  }

  const std::filesystem::path missing = folder_ / "missing.qca";
  // A value that is neither Q_NULL nor an ID given here, so that a variable left alone can be told
  // from one that was set to Q_NULL.
  QVL_ID stored = 12345;
  EXPECT_EQ(QcalRestoreA(missing.c_str(), Q_DEFAULT, Q_DEFAULT, &stored), Q_NULL);
  EXPECT_TRUE(Refused("Invalid calibration file.", Q_ERROR_INVALID_STREAM));
  // The file exists and is valid here, so the flag alone causes the refusal.
  EXPECT_EQ(QcalRestoreA(path_.c_str(), Q_DEFAULT, 7, &stored), Q_NULL);
  EXPECT_TRUE(Refused("Invalid control flag."));
  EXPECT_EQ(stored, 12345);

  // A stream that is read gives the new ID, or 0 when it cannot be read; a refused call leaves the ID.
  QcalStreamA(const_cast<char*>(path_.c_str()), Q_DEFAULT, Q_RESTORE, Q_FILE, Q_DEFAULT, 7, &stored, nullptr);
  EXPECT_TRUE(Refused("Invalid control flag."));
  EXPECT_EQ(stored, 12345);
  // The same missing file as above, but through the stream call, which does overwrite the ID with
  // Q_NULL where QcalRestoreA left it.
  QcalStreamA(const_cast<char*>(missing.c_str()), Q_DEFAULT, Q_RESTORE, Q_FILE, Q_DEFAULT, Q_DEFAULT, &stored,
              nullptr);
  EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
  EXPECT_EQ(stored, Q_NULL);
}

// A restored context is given its ID before it is read, as an allocated one is, so a failed read uses one
// up; it frees it again and leaves no object behind.
TEST_F(SaveAndRestore, AContextHasItsIdWhileItIsReadAndAFailedReadFreesIt) {
  const std::filesystem::path missing = folder_ / "missing.qca";
  const auto restoreFile = [&] { return QcalRestoreA(missing.c_str(), Q_DEFAULT, Q_DEFAULT, nullptr); };
  // The variable starts with a number other than Q_NULL, so the caller sees Q_NULL only if the
  // call really wrote it.
  const auto restoreStream = [&] {
    QVL_ID id = 12345;
    QcalStreamA(const_cast<char*>(missing.c_str()), Q_DEFAULT, Q_RESTORE, Q_FILE, Q_DEFAULT, Q_DEFAULT, &id,
                nullptr);
    return id;
  };
  for (const std::function<QVL_ID()>& restore :
       {std::function<QVL_ID()>(restoreFile), std::function<QVL_ID()>(restoreStream)}) {
    const OwnedId before = NewContext(Q_UNIFORM_TRANSFORMATION);
    // Counted after the first context was made, so that it is part of both counts.
    const int64_t live = core::LiveObjectCount();
    EXPECT_EQ(restore(), Q_NULL);
    EXPECT_NE(QvlTakeError(nullptr, 0), 0);
    EXPECT_EQ(core::LiveObjectCount(), live);
    const OwnedId after = NewContext(Q_UNIFORM_TRANSFORMATION);
    // IDs are handed out in sequence. If the first context has ID n, the failed read used n + 1,
    // and the next context gets n + 2. A read that failed before it took an ID would give n + 1
    // here.
    EXPECT_EQ(after, before + 2);
  }
}

// The files must go on loading, and must be what the library writes for what it loaded.
TEST_F(SaveAndRestore, StoredFilesOfBothLayoutsKeepTheirMeaningAndTheirBytes) {
  const std::pair<const char*, double> fixtures[] = {{"perspective_8.5.qca", 8.5}, {"camera_10.2.qca", 10.2}};
  for (const auto& [name, version] : fixtures) {
    const OwnedId context = RestoreFromFile(kFixtures / name);
    // The pixel of the world point (60, 40, 0) is computed from the scene and not from the file,
    // so a file whose numbers are read with another meaning fails. Taken from the relative origin,
    // the point must come back as (48, 47).
    const Vec2 pixel = Scene({.tiltDegrees = 30}).Project({60, 40, 0});
    Vec2 world;
    QcalTransformCoordinate(context, Q_FROM_PIXELS, pixel.x, pixel.y, &world.x, &world.y);
    EXPECT_LT(Distance(world, {60 - 12, 40 + 7}), 1e-6) << name;  // The relative origin is at (12, -7).
    // Saved again at the version of the file, as the other layout would give other bytes.
    EXPECT_EQ(SaveToMemory(context, version), ReadFile(kFixtures / name)) << name;
  }
}

TEST_F(SaveAndRestore, AFailedSaveLeavesTheEarlierFile) {
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA);
  QcalSaveA(path_.c_str(), Calibrated(Q_LINEAR_INTERPOLATION), Q_DEFAULT);
  const Bytes earlier = ReadFile(path_);
  // With no room at all the first write fails. With one byte less than the stream needs, the
  // failure comes only at its very end, when nearly everything has been written.
  for (const int64_t room : {int64_t{0}, QcalInquire(context, Q_STREAM_SIZE, nullptr) - 1}) {
    // The limit lasts as long as this object, which is until the end of the round.
    const FullDisk full(room);
    QcalSaveA(path_.c_str(), context, Q_DEFAULT);
    EXPECT_TRUE(
        Refused("Unable to save the calibration context in the specified file.", Q_ERROR_INVALID_STREAM));
  }

  // Unchecked, a camera at a version below 9.0 would give a stream that no restore takes, as success.
  QvlSetParameterChecking(0);
  StreamFile(path_, Q_STORE, context, 8.5);
  EXPECT_TRUE(
      Refused("Unable to save the calibration context in the specified stream.", Q_ERROR_INVALID_STREAM));
  QVL_ID camera = context;
  // Starts at -1, so that the 0 expected below must have been written by the call.
  int64_t size = -1;
  // The size inquiry reports the same impossible save as a size of 0, without an error, whereas
  // the store above gives one.
  QcalStreamA(nullptr, Q_DEFAULT, Q_INQUIRE_SIZE_BYTE, Q_MEMORY, 8.5, Q_DEFAULT, &camera, &size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(TakeError().code, 0);
  EXPECT_EQ(StreamFile(path_, Q_STORE, NewContext(Q_DEFAULT), 7.9), 0);
  EXPECT_TRUE(Refused("Unable to save to version prior to QVL 7.5.", Q_ERROR_INVALID_STREAM));
  // Checked after all the failed saves, those to the full disk and those at a version that cannot
  // be written. The count of files adds that none of them left a partial or temporary file beside
  // the earlier one.
  EXPECT_EQ(ReadFile(path_), earlier);
  EXPECT_EQ(CountFiles(folder_.path()), 1);
}

// The offset of an item's payload in a stream of the 64-bit layout.
size_t PayloadOf(const Bytes& stream, int32_t tag) {
  // Items start after the first 4 bytes. Each has a 4-byte tag, an 8-byte payload length and then
  // the payload, so a first item of length 8 has its payload at 16, and the next item begins at
  // 24. If the tag is missing, the walk runs off the end and at() throws, which fails the test
  // instead of patching a wrong place.
  size_t item = 4;
  for (int64_t length = 0; std::memcmp(&stream.at(item), &tag, sizeof tag) != 0; item += 12 + length)
    std::memcpy(&length, &stream.at(item + 4), sizeof length);
  return item + 12;
}

// Overwrites bytes inside an item and returns the changed copy. The width written is that of T,
// which is why callers spell out int64_t{4} or 0.0. The length of the item stays as it is, so the
// value has to fit. An offset of 8 passes the count at the head of an array, and a negative one
// reaches back into the header.
template <typename T>
Bytes With(Bytes stream, int32_t tag, T value, int64_t offset = 0) {
  std::memcpy(&stream.at(PayloadOf(stream, tag) + offset), &value, sizeof value);
  return stream;
}

// Makes an item count as absent without moving a byte: 12 before the payload is its tag, and a
// reader that looks for the old number finds none. Lengths and the total size stay right, so a
// refusal is due to the missing item alone. A chosen new tag can also put one item in the place of
// another.
Bytes Renumbered(const Bytes& stream, int32_t tag, int32_t newTag = 7900) {
  return With(stream, tag, newTag, -12);
}

// A stored pose, its 3 x 4 matrix [R t] row by row, changed by `edit`.
template <typename Edit>
Bytes WithPose(const Bytes& stream, int32_t tag, Edit edit) {
  // The 8 bytes skipped in the stream are the count of the array. The matrix is copied out before
  // it is edited, as the stream gives no alignment for doubles.
  std::array<double, 12> matrix{};
  std::memcpy(matrix.data(), &stream.at(PayloadOf(stream, tag) + 8), sizeof matrix);
  edit(matrix);
  return With(stream, tag, matrix, 8);
}

// Every element of R by the sign of its row and its column: a reflection wherever their product is -1.
Bytes WithPoseSigns(const Bytes& stream, int32_t tag, std::array<double, 3> rows,
                    std::array<double, 3> columns) {
  return WithPose(stream, tag, [&](std::array<double, 12>& matrix) {
    // Column 3, the translation, is left alone. With rows {1, 1, 1} and columns {1, 1, -1},
    // elements 2, 6 and 10 change sign, which mirrors the third axis and makes the determinant -1.
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column)
        matrix[4 * row + column] *= rows[row] * columns[column];
    }
  });
}

// The offsets of the doubles that an item holds: a single one, or the elements of an array after its count.
std::vector<size_t> DoublesOf(const Bytes& stream, int32_t tag) {
  // Walks the items as PayloadOf does, but stops at the end and gives an empty list for a missing
  // tag. Callers can thus ask for items that only some modes store, or check that one is absent.
  for (size_t item = 4; item + 12 <= stream.size();) {
    int32_t found = 0;
    int64_t length = 0;
    std::memcpy(&found, &stream[item], sizeof found);
    std::memcpy(&length, &stream[item + 4], sizeof length);
    if (found == tag) {
      std::vector<size_t> offsets;
      // A payload of 8 bytes is taken as one double, and a longer one as a count followed by its
      // elements. A 3 x 3 matrix has 8 + 72 = 80 bytes, which gives the nine offsets 8 to 72
      // within the payload.
      for (int64_t at = length == 8 ? 0 : 8; at + 8 <= length; at += 8)
        offsets.push_back(item + 12 + at);
      return offsets;
    }
    item += 12 + length;
  }
  return {};
}

// A list of points has an image of unknown size, Q_DEFAULT on each side. A camera fitted to one about the
// centre of that size needs no nominal principal point in its stream, and is restored without one.
TEST_F(SaveAndRestore, AListOfPointsAboutTheCentreOfAnUnknownImageSizeIsRestoredWithoutANominalPoint) {
  // The centre of a side of n pixels is at (n - 1) / 2, as pixel centres run from 0 to n - 1. Here
  // n is the number that stands for an unknown size.
  const double centre = (Q_DEFAULT - 1) * 0.5;
  const Scene scene({.principalPoint = Vec2{centre, centre}, .tiltDegrees = 30, .grid = {4, 5, 50, 50}});
  const SceneContext context(Q_PINHOLE_CAMERA, scene);
  ASSERT_EQ(context.Calibrate(scene.GridPoints().WithNoise(0.1)), Q_STATUS_CALIBRATED);
  QcalControlDouble(context, Q_CAMERA_PRINCIPAL_X, Q_DEFAULT);
  const Bytes stream = SaveToMemory(context);
  // An empty list means that the item is not in the stream, so these two lines check that the
  // nominal point was left out in both directions.
  EXPECT_TRUE(DoublesOf(stream, 7005).empty());
  EXPECT_TRUE(DoublesOf(stream, 7006).empty());
  EXPECT_TRUE(Agree(Observe(RestoreFromMemory(stream)), Observe(context)));
}

TEST_F(SaveAndRestore, ADamagedStreamIsRefusedAndChangesNothing) {
  const Bytes camera = SaveToMemory(Calibrated(Q_PINHOLE_CAMERA));
  const Bytes linear = SaveToMemory(Calibrated(Q_LINEAR_INTERPOLATION));
  const Bytes perspective = SaveToMemory(Calibrated(Q_PLANAR_PERSPECTIVE));
  // Each stream has one kind of damage, so its refusal can be traced to one check. Element i of an
  // array is at 8 + 8 * i: in a 3 x 4 pose, 8 + 8 * 5 is the middle element of the rotation. The
  // setting of the wrong length is made by hiding item 90 and giving its number to item 4097.
  const std::pair<const char*, Bytes> cases[] = {
      {"another type", With(camera, -7, 'X', 8)},
      {"unknown mode", With(camera, 32, int64_t{4})},
      {"calibrated flag", With(camera, 31, int64_t{2})},
      {"a calibrated status without a calibration", With(camera, 31, int64_t{0})},
      {"world point system", With(camera, 59, int64_t{4})},
      {"no record", Renumbered(camera, 40)},
      {"point count", With(camera, 40, int64_t{19})},
      {"count of a list", With(camera, 41, int64_t{1} << 40)},
      {"a point that is no number", With(linear, 41, double{NAN}, 8)},
      {"points that cannot be refitted", With(linear, 41, std::array<double, 20>{}, 8)},
      {"focal length", With(camera, 50, 0.0)},
      {"no camera pose", Renumbered(camera, 7938)},
      {"a pose that is no number", With(camera, 7936, double{NAN}, 8)},
      {"a setting of the wrong length", Renumbered(Renumbered(camera, 90), 4097, 90)},
      {"no uniform transform", Renumbered(SaveToMemory(Calibrated(Q_UNIFORM_TRANSFORMATION)), 74)},
      {"a run status that no run gives", With(camera, 62, int64_t{-72057594037927168})},
      {"a tool link that is neither on nor off", With(camera, 58, int64_t{5})},
      {"a grid hint at infinity", With(camera, 65, double{INFINITY})},
      {"a user offset beyond any measure", With(camera, 67, 1e300)},
      {"a user scale that is no number", With(camera, 69, double{NAN})},
      {"a rotation that is no rotation", With(camera, 7936, 1e306, 8)},
      {"a camera pose that is no rotation", With(camera, 7938, 1e306, 8 + 8 * 5)},
      {"a homography that sends pixels to infinity", With(perspective, 49, 1e306, 8)},
      {"a point that goes to infinity", With(perspective, 42, 1.7976931348623157e308, 8)},
      {"a uniform transform that is no number",
       With(SaveToMemory(Calibrated(Q_UNIFORM_TRANSFORMATION)), 74, double{NAN}, 8)},
      {"homographies that map nothing",
       With(With(SaveToMemory(Calibrated(Q_PLANAR_PERSPECTIVE)), 48, std::array<double, 9>{}, 8), 49,
            std::array<double, 9>{}, 8)},
  };
  const SceneContext target = Calibrated(Q_PLANAR_PERSPECTIVE);
  const Observations before = Observe(target);
  // Counted with the target and before any damaged stream is read, so the equal count at the end
  // shows that no refused restore kept an object.
  const int64_t objects = core::LiveObjectCount();
  for (const auto& [damage, stream] : cases) {
    EXPECT_EQ(RestoreFromMemory(stream), Q_NULL) << damage;
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM)) << damage;
    // The restore above has to make a context, while this load has one to lose. The target is not
    // renewed between the cases, so a change made by any of them is still there for the comparison
    // after the loop.
    LoadFromMemory(target, stream);
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM)) << damage;
  }
  EXPECT_TRUE(Agree(Observe(target), before));
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

// A uniform context whose descriptor has a Z reference and an extra value, as a restore from an image gives.
Bytes SavedWithDepth(const std::filesystem::path& path) {
  // The calibration is put on an image, exported with it and restored from the image file. The
  // context then has items 7003 and 7004, which the caller overwrites and With needs to find.
  const OwnedId image = NewImage();
  QcalUniform(image, 10, 20, 0.5, 0.25, 30, Q_DEFAULT);
  QcalControlDouble(image, Q_Z_REFERENCE, 0.125);
  QcalControlDouble(image, Q_EXTRA_VALUE, 2.5);
  QbufExport(path.c_str(), image, Q_QVL + Q_WITH_CALIBRATION);
  return SaveToMemory(RestoreFromFile(path));
}

// A uniform context restored from a region of an image, and so with the region's offsets.
Bytes SavedFromARegion(const std::filesystem::path& path) {
  const OwnedId image = NewImage();
  QcalUniform(image, 10, 20, 0.5, 0.25, 30, Q_DEFAULT);
  // The region starts at pixel (5, 9) of its parent, so the calibration exported with it has to
  // carry an offset. That puts item 7001 into the stream, which the caller then makes too large.
  const OwnedId region(QbufRegion(image, 5, 9, 20, 10));
  QbufExport(path.c_str(), region, Q_QVL + Q_WITH_CALIBRATION);
  return SaveToMemory(RestoreFromFile(path));
}

// Each was restored as calibrated before; none makes sense as a calibration.
TEST_F(SaveAndRestore, ACalibrationThatMakesNoSenseIsRefusedOnEveryRoad) {
  const Bytes camera = SaveToMemory(Calibrated(Q_PINHOLE_CAMERA));
  const Bytes linear = SaveToMemory(Calibrated(Q_LINEAR_INTERPOLATION));
  const Bytes perspective = SaveToMemory(Calibrated(Q_PLANAR_PERSPECTIVE));
  const Bytes uniform = SaveToMemory(Calibrated(Q_UNIFORM_TRANSFORMATION));
  const Bytes robot = SaveToMemory(Calibrated(Q_3D_ROBOTICS));
  // With can only change an item that is present. The aspect is set to something other than 1
  // first, so that there is an item 51 to overwrite.
  const Bytes cameraWithAspect = [] {
    const SceneContext context = Calibrated(Q_PINHOLE_CAMERA);
    QcalControlDouble(context, Q_CAMERA_ASPECT, 1.001);
    return SaveToMemory(context);
  }();
  const Bytes withDepth = SavedWithDepth(folder_ / "depth.tif");
  // A vector, since the cases with a status are added below, and with std::string labels, since
  // theirs are composed. In a pose the elements 3, 7 and 11 are the translation: zeros at 8 + 8 *
  // 7 and 8 + 8 * 11 clear its second and third part. In a 3 x 3 homography, 8 + 8 * 4 is the
  // element in the middle.
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"a camera too little tilted, yet calibrated", With(camera, 62, int64_t{Q_STATUS_TOO_LITTLE_TILT})},
      {"a camera in progress, yet calibrated", With(camera, 62, int64_t{Q_STATUS_IN_PROGRESS})},
      {"a homography whose pixel-to-world matrix is huge", With(perspective, 49, 1e200, 8)},
      {"homographies that are not each other's inverse",
       With(With(perspective, 49, 2.0, 8), 49, 2.0, 8 + 8 * 4)},
      {"uniform transforms that are not each other's inverse", With(uniform, 74, 1e-300, 8)},
      {"a user scale of 0", With(camera, 69, 0.0)},
      {"a Z reference that is no number", With(withDepth, 7003, double{NAN})},
      {"an extra value at infinity", With(withDepth, 7004, double{INFINITY})},
      {"a focal scale that sends every pixel away", With(camera, 50, 1e-300)},
      {"a relative system beyond any measure", With(camera, 7936, 1e306, 8 + 8 * 3)},
      {"a camera in the plane of its points",
       With(With(camera, 7938, 0.0, 8 + 8 * 7), 7938, 0.0, 8 + 8 * 11)},
      {"a focal scale that its control refuses", With(camera, 50, -1000.0)},
      {"an aspect that its control refuses", With(cameraWithAspect, 51, -1.0)},
      {"a pose method that its control refuses", With(camera, 76, int64_t{5})},
      {"no fixed iterations", With(camera, 78, int64_t{0})},
      {"a record whose points lie in the camera's system", With(camera, 61, int64_t{Q_CAMERA_FRAME_SYSTEM})},
      {"a context whose points lie in the camera's system", With(camera, 59, int64_t{Q_CAMERA_FRAME_SYSTEM})},
      {"a camera pose reflected through its centre", WithPoseSigns(camera, 7938, {-1, -1, -1}, {1, 1, 1})},
      {"a robot base with a reflected axis", WithPoseSigns(robot, 7939, {1, 1, 1}, {1, 1, -1})},
      {"a linear calibration's relative system with a reflected row",
       WithPoseSigns(linear, 7936, {-1, 1, 1}, {1, 1, 1})},
      {"a total size one short of the stream", With(camera, -5, static_cast<int64_t>(camera.size()) - 1)},
      {"an image offset where its images lose their pixels",
       With(SavedFromARegion(folder_ / "region.tif"), 7001, int64_t{1} << 53)},
  };
  // A 2D context is never left calibrated with a failure other than a numerical one.
  for (const int64_t status :
       {Q_STATUS_NOT_CALIBRATED, Q_STATUS_GRID_NOT_FOUND, Q_STATUS_TOO_LITTLE_TILT, Q_STATUS_IN_PROGRESS,
        Q_STATUS_DEGENERATE_POINTS, Q_STATUS_INVALID_THRESHOLD, Q_STATUS_TOO_FEW_INLIERS})
    cases.emplace_back("a linear calibration with status " + std::to_string(status),
                       With(linear, 62, status));

  const SceneContext target = Calibrated(Q_PLANAR_PERSPECTIVE);
  const Observations before = Observe(target);
  const int64_t objects = core::LiveObjectCount();
  for (const auto& [damage, stream] : cases) {
    SCOPED_TRACE(damage);
    EXPECT_EQ(RestoreFromMemory(stream), Q_NULL);
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
    LoadFromMemory(target, stream);
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
    // The same bytes now go through a file. RestoreFromFile reports an invalid file, while loading
    // through the stream call reports an invalid stream, as it does for memory.
    WriteFile(path_, stream);
    EXPECT_EQ(RestoreFromFile(path_), Q_NULL);
    EXPECT_TRUE(Refused("Invalid calibration file.", Q_ERROR_INVALID_STREAM));
    StreamFile(path_, Q_LOAD, target);
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
  }
  EXPECT_TRUE(Agree(Observe(target), before));
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

// A failed run leaves its context uncalibrated with any failure. A failed displacement of a camera rolls back
// to its calibration with the failure's status, and a warp with too few usable samples says so and changes
// nothing else.
TEST_F(SaveAndRestore, EveryStatusThatARunGivesIsRestored) {
  constexpr int64_t kFailures[] = {Q_STATUS_NOT_CALIBRATED,    Q_STATUS_GRID_NOT_FOUND,
                                   Q_STATUS_TOO_LITTLE_TILT,   Q_STATUS_IN_PROGRESS,
                                   Q_STATUS_DEGENERATE_POINTS, Q_STATUS_NUMERICAL_FAILURE,
                                   Q_STATUS_INVALID_THRESHOLD, Q_STATUS_TOO_FEW_INLIERS};
  // Too little tilt and a run in progress are missing here, because a camera that is calibrated
  // with either of them is refused in ACalibrationThatMakesNoSenseIsRefusedOnEveryRoad.
  constexpr int64_t kCalibratedFailures[] = {Q_STATUS_NOT_CALIBRATED,    Q_STATUS_GRID_NOT_FOUND,
                                             Q_STATUS_DEGENERATE_POINTS, Q_STATUS_NUMERICAL_FAILURE,
                                             Q_STATUS_INVALID_THRESHOLD, Q_STATUS_TOO_FEW_INLIERS};
  // Checks the status and the calibrated flag apart from each other, since a failed status does
  // not imply an uncalibrated context. NoError makes sure that the restore did not accept the
  // stream with a complaint.
  const auto expectRestored = [](const Bytes& stream, int64_t status, int64_t calibrated) {
    const OwnedId restored = RestoreFromMemory(stream);
    EXPECT_EQ(Inquire(restored, Q_RUN_STATUS), status);
    EXPECT_EQ(Inquire(restored, Q_IS_CALIBRATED), calibrated);
    EXPECT_TRUE(NoError());
  };
  for (const int64_t mode : kModes) {
    SCOPED_TRACE(mode);
    const Bytes calibrated = SaveToMemory(Calibrated(mode));
    const Bytes uncalibrated = SaveToMemory(NewContext(mode));
    expectRestored(calibrated, Q_STATUS_CALIBRATED, 1);
    for (const int64_t status : kFailures)
      expectRestored(With(uncalibrated, 62, status), status, 0);
    // A numerical failure is the one failed status that a calibrated context of each mode may
    // have; the others are tried on the camera alone, after this loop.
    expectRestored(With(calibrated, 62, int64_t{Q_STATUS_NUMERICAL_FAILURE}), Q_STATUS_NUMERICAL_FAILURE, 1);
  }
  const Bytes camera = SaveToMemory(Calibrated(Q_PINHOLE_CAMERA));
  for (const int64_t status : kCalibratedFailures)
    expectRestored(With(camera, 62, status), status, 1);
}

// Two of the states of the test above, as a failed displacement leaves them.
TEST_F(SaveAndRestore, AFailedDisplacementLeavesACalibrationThatIsRestoredWithItsStatus) {
  const SceneContext camera = Calibrated(Q_PINHOLE_CAMERA);
  // The new image has no grid, so the displacement fails, yet the camera stays calibrated, as the
  // two assertions below confirm before anything is saved.
  QcalGrid(camera, NewImage(), 0, 0, 0, 9, 11, 20, 20, Q_DISPLACE_CAMERA_COORD, Q_DOT_GRID);
  TakeError();
  ASSERT_EQ(camera.Status(), Q_STATUS_GRID_NOT_FOUND);
  ASSERT_EQ(Inquire(camera, Q_IS_CALIBRATED), 1);
  const OwnedId restored = RestoreFromMemory(SaveToMemory(camera));
  EXPECT_EQ(Inquire(restored, Q_RUN_STATUS), Q_STATUS_GRID_NOT_FOUND);
  EXPECT_TRUE(Agree(Observe(restored), Observe(camera)));

  // A second failure on the same camera. Its status replaces that of the first, and the earlier
  // calibration outlives this one too.
  const double x[] = {100, 200, 150}, y[] = {100, 120, 300};
  QcalList(camera, x, y, x, y, nullptr, 3, Q_DISPLACE_CAMERA_COORD, Q_DEFAULT);
  TakeError();
  ASSERT_EQ(camera.Status(), Q_STATUS_NOT_CALIBRATED);
  ASSERT_EQ(Inquire(camera, Q_IS_CALIBRATED), 1);
  EXPECT_TRUE(Agree(Observe(RestoreFromMemory(SaveToMemory(camera))), Observe(camera)));
}

// The model's parameters, the poses of the context and of its first record, the camera's intrinsics and the
// first record's points, each number in its turn made huge. What is still accepted must bring its pixels
// back from the world, answer no infinity or NaN and no value that its control refuses, and save what
// restores to the same bytes.
TEST_F(SaveAndRestore, WhatARestoreAcceptsComesBackFromTheWorldAndAnswersFiniteValues) {
  // One list serves all modes, since DoublesOf gives no offsets for an item that a mode does not
  // store.
  constexpr int32_t kItems[] = {48,   49, 74, 75, 7936, 7937, 7938, 7939, 4096, 4097, 4098,
                                4099, 50, 51, 24, 25,   53,   41,   42,   43,   44};
  for (const int64_t mode : kModes) {
    const Bytes stream = SaveToMemory(Calibrated(mode));
    for (const int32_t tag : kItems) {
      for (const size_t offset : DoublesOf(stream, tag)) {
        for (const double value : {1e306, -1e306}) {
          // A fresh copy for each number, so that exactly one is wrong at a time. A pose with its
          // 12 elements makes 24 streams, one for each sign of the huge value.
          Bytes damaged = stream;
          std::memcpy(&damaged[offset], &value, sizeof value);
          const OwnedId restored = RestoreFromMemory(damaged);
          SCOPED_TRACE(testing::Message() << "mode " << mode << ", item " << tag << ", offset " << offset);
          // Either outcome is allowed, but not one in between: a refusal must give the usual
          // error, and what is accepted must pass all three checks below.
          if (restored == Q_NULL) {
            EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
            continue;
          }
          // The three helpers return a description of what they find, so a failure prints the
          // reason and an empty text means that there was none.
          EXPECT_EQ(UnsoundAnswer(restored), "");
          EXPECT_EQ(UnstableSave(restored), "");
          EXPECT_EQ(RefusedValue(restored), "");
        }
      }
    }
  }
}

// Without its distortion the camera of a robot is fitted again from its last view. Here that view's points
// lie on one line of the image, and fit no camera.
TEST_F(SaveAndRestore, ARobotWhoseCameraCannotBeFittedAgainIsNotRestored) {
  const RobotCell cell;
  Bytes stream = Renumbered(SaveToMemory(Calibrated(Q_3D_ROBOTICS)), 53);
  // The tags of a record lie 0x10000 above those of the record before it. For a third view, with
  // index 2, item 41 becomes 41 + 2 * 65536 = 131113.
  const auto lastView = static_cast<int32_t>(cell.views.size() - 1);
  // Sets one image coordinate of each point of the view to 0 and leaves the other, which puts them
  // all on a single line.
  for (int64_t i = 0; i < cell.views.back().GridPoints().size(); ++i)
    stream = With(stream, 41 + lastView * 0x10000, 0.0, 8 + 8 * i);
  EXPECT_EQ(RestoreFromMemory(stream), Q_NULL);
  EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
}

TEST_F(SaveAndRestore, ACutOrMissingFileGivesBothReports) {
  const Bytes stream = SaveToMemory(Calibrated(Q_PLANAR_PERSPECTIVE));
  // The file is read before it is written, so each round sees what the round before it left: none
  // at first, then one that is 1 byte short, then one that is 98 bytes short, and so on in steps
  // of 97.
  for (size_t cut = 1; cut < stream.size(); cut += 97) {
    EXPECT_EQ(RestoreFromFile(path_), Q_NULL);  // The first time round there is none.
    EXPECT_THAT(
        TakeError().text,
        testing::ContainsRegex("Unable to load from version prior to QVL 7.5.*Invalid calibration file"));
    // The inquiry for the mode answers 0 for a file that it cannot read.
    EXPECT_EQ(StreamFile(path_, Q_INQUIRE_CALIBRATION_MODE), 0);
    WriteFile(path_, std::span(stream).first(stream.size() - cut));
  }
}

TEST_F(SaveAndRestore, AbsentSettingsTakeTheirDefaultsAndRefusedOnesAreIgnored) {
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE);
  ChangeEverySetting(context);
  // The values 77 and 5 are ones that the reader does not take for these two settings. The stream
  // is accepted all the same, and the target keeps what it had.
  Bytes stream = With(With(SaveToMemory(context), 21, int64_t{77}), 22, int64_t{5});
  // Four items are hidden under the numbers 7862, 7869, 7857 and 7848. The new tags differ from
  // each other, so no two items share one.
  for (const int32_t tag : {62, 69, 57, 48})
    stream = Renumbered(stream, tag, 7800 + tag);
  const SceneContext target = Calibrated(Q_PLANAR_PERSPECTIVE);
  // Set before the load and expected after it. The source has another correction mode, so
  // Q_FIT_INSIDE can only be the target's own value.
  QcalControlDouble(target, Q_CORRECTION_MODE, Q_FIT_INSIDE);
  QcalControlDouble(target, Q_STORED_SWITCH_1, 1);
  LoadFromMemory(target, stream);
  EXPECT_EQ(target.Status(), Q_STATUS_CALIBRATED);
  EXPECT_EQ(target.Inquire(Q_CORRECTION_MODE), Q_FIT_INSIDE);
  EXPECT_EQ(target.Inquire(Q_STORED_SWITCH_1), 1);
  EXPECT_EQ(target.Inquire(Q_STORED_SWITCH_2), 1);
  // The item of the X scale is hidden, so the default 1 applies and not the 5.5 of the source. The
  // Y scale beside it is present and arrives as 6.5.
  EXPECT_EQ(target.Inquire(Q_USER_SCALE_X), 1);
  EXPECT_EQ(target.Inquire(Q_USER_SCALE_Y), 6.5);
  EXPECT_EQ(target.Inquire(Q_CAMERA_SPARE_PAIR_2), 0);
}

// Of a pair, a value is read without its partner, and comes into force when the partner is set.
TEST_F(SaveAndRestore, AValueOfACameraPairIsReadWithoutItsPartner) {
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE);
  ChangeEverySetting(context);
  const SceneContext target = Calibrated(Q_PLANAR_PERSPECTIVE);
  // Hides the item of the first value of the pair, so only the second is read. It is kept but not
  // in force: the inquiry gives 0 until the partner is set, and then 8.5 without another load.
  LoadFromMemory(target, Renumbered(SaveToMemory(context), 56, 7856));
  EXPECT_EQ(target.Inquire(Q_CAMERA_SPARE_PAIR_2), 0);
  QcalControlDouble(target, Q_CAMERA_SPARE_PAIR_1, 1);
  EXPECT_EQ(target.Inquire(Q_CAMERA_SPARE_PAIR_2), 8.5);
}

// These are the context's own values, which a reader takes as they stand.
TEST_F(SaveAndRestore, ToolLinkHintsAndUserGeometryAreStoredAsTheyStand) {
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE);
  const Bytes saved = SaveToMemory(context);
  // The values include negative and very large ones, which pass unchanged. A negative scale such
  // as -3 is taken, whereas a scale of 0 is refused in
  // ACalibrationThatMakesNoSenseIsRefusedOnEveryRoad.
  const struct {
    int32_t tag;
    int64_t type;
    double value;
  } cases[] = {{65, Q_GRID_HINT_PIXEL_X, -4.25}, {66, Q_GRID_HINT_PIXEL_Y, 1e9}, {67, Q_USER_OFFSET_X, -0.5},
               {68, Q_USER_OFFSET_Y, 2.75},      {69, Q_USER_SCALE_X, 0.125},    {70, Q_USER_SCALE_Y, -3}};
  for (const auto& item : cases) {
    // A new target for each case, so the value found in it can only come from this load.
    const SceneContext target = Calibrated(Q_PLANAR_PERSPECTIVE);
    LoadFromMemory(target, With(saved, item.tag, item.value));
    EXPECT_EQ(target.Inquire(item.type), item.value) << item.tag;
  }

  const SceneContext target = Calibrated(Q_PLANAR_PERSPECTIVE);
  QcalControlDouble(target, Q_TOOL_LINK, Q_DISABLE);
  // A stream without the item switches the link on, even though the target had it off. An absent
  // setting thus gives the default here and does not keep the earlier value.
  LoadFromMemory(target, Renumbered(saved, 58));
  EXPECT_EQ(target.Inquire(Q_TOOL_LINK), Q_ENABLE);
  QcalControlDouble(context, Q_TOOL_LINK, Q_DISABLE);
  LoadFromMemory(target, SaveToMemory(context));
  EXPECT_EQ(target.Inquire(Q_TOOL_LINK), Q_DISABLE);
}

using PersistenceChecks = BothRoadsTest;
// Makes the tests of this suite run once with parameter checking and once without it; IsChecking
// tells them which run they are in.
QVL_TEST_ON_BOTH_ROADS(PersistenceChecks);

TEST_P(PersistenceChecks, RefuseWhatWouldCrashOnBothRoadsAndTheRestWhileChecking) {
  const TemporaryRegistry registry;
  registry.WriteGeneralSettings("UseInteractiveDialogs = dword:0\n");
  const OwnedId owned = NewContext(Q_PINHOLE_CAMERA);
  const OwnedId ownedImage = NewImage();
  // Plain copies, as the calls take a pointer to the ID and may write through it. The owners above
  // keep the IDs that have to be freed.
  QVL_ID context = owned;
  QVL_ID image = ownedImage;
  Bytes stream = SaveToMemory(context);
  void* const block = stream.data();
  // The field always marks what is refused even without checking, such as a missing pointer or an
  // ID of the wrong kind. The other rows are tried only while checking. The versions lie just
  // outside what is taken: 10.3 is above the current 10.2, and 8.9 is below the 9.0 that a camera
  // needs.
  const struct {
    bool always;
    void* target;
    int64_t operation, type;
    double version;
    int64_t flag;
    QVL_ID* id;
    const char* message;
  } cases[] = {
      {true, nullptr, 3, 0, 0, 0, nullptr, "Invalid operation."},
      {false, nullptr, Q_STORE, Q_STREAM_SIZE, 0, 0, nullptr, "Invalid stream type."},
      {false, nullptr, Q_STORE, Q_FILE, 0, 1, nullptr, "Invalid control flag."},
      {false, block, Q_INQUIRE_SIZE_BYTE, Q_MEMORY, 0, Q_DEFAULT, nullptr,
       "pointer must be NULL when operation is"},
      {true, nullptr, Q_STORE, Q_FILE, 0, Q_DEFAULT, nullptr, "Invalid filename pointer."},
      {true, nullptr, Q_LOAD, Q_MEMORY, 0, Q_DEFAULT, nullptr, "Invalid memory pointer."},
      {false, block, Q_INQUIRE_CALIBRATION_MODE, Q_MEMORY, 0, Q_DEFAULT, &context,
       "ObjectIdPtr must be set to Q_NULL."},
      {true, block, Q_RESTORE, Q_MEMORY, 0, Q_DEFAULT, nullptr, "Invalid Id pointer."},
      {true, block, Q_LOAD, Q_MEMORY, 0, Q_DEFAULT, &image, "Invalid calibration Id."},
      {false, block, Q_LOAD, Q_MEMORY, 10.2, Q_DEFAULT, &context, "Version must be set to Q_DEFAULT"},
      {false, block, Q_STORE, Q_MEMORY, 10.3, Q_DEFAULT, &context, "Invalid stream version."},
      {false, block, Q_STORE, Q_MEMORY, 8.9, Q_DEFAULT, &context, "Unable to save to older format"},
      {true, nullptr, Q_INQUIRE_SIZE_BYTE, Q_MEMORY, 9, Q_DEFAULT, &image, "Unable to save to older format"},
  };
  for (const auto& item : cases) {
    if (item.always || IsChecking()) {
      QcalStreamW(item.target, Q_DEFAULT, item.operation, item.type, item.version, item.flag, item.id,
                  nullptr);
      EXPECT_TRUE(Refused(item.message));
    }
  }

  // Unchecked, a stream of another type saves nothing and succeeds, and gives nothing to a load or a restore.
  if (!IsChecking()) {
    int64_t size = -1;
    QcalStreamW(block, Q_DEFAULT, Q_STORE, Q_STREAM_SIZE, Q_DEFAULT, Q_DEFAULT, &context, &size);
    EXPECT_EQ(TakeError().code, 0);
    EXPECT_EQ(size, 0);
    // The block is the memory of this stream, which was saved from the same context. Equality with
    // a new save shows that the call wrote nothing into the block and did not change the context.
    EXPECT_EQ(Bytes(stream.begin(), stream.end()), SaveToMemory(context));
    QcalStreamW(block, Q_DEFAULT, Q_LOAD, Q_STREAM_SIZE, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
    // Starts at -1, so that the Q_NULL expected after the failed restore must have been written by
    // it.
    QVL_ID restored = -1;
    QcalStreamW(block, Q_DEFAULT, Q_RESTORE, Q_STREAM_SIZE, Q_DEFAULT, Q_DEFAULT, &restored, nullptr);
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
    EXPECT_EQ(restored, Q_NULL);
    QcalStreamW(block, Q_DEFAULT, Q_INQUIRE_CALIBRATION_MODE, Q_STREAM_SIZE, Q_DEFAULT, Q_DEFAULT, nullptr,
                &size);
    EXPECT_EQ(size, 0);
  }

  const std::filesystem::path path = registry.folder() / "unwritten";
  QcalSaveA(path.c_str(), Q_DEFAULT_UNIFORM_CALIBRATION, Q_DEFAULT);
  EXPECT_TRUE(Refused("Q_DEFAULT_UNIFORM_CALIBRATION cannot be used with this function."));
  // An image has a valid ID, but of the wrong kind. Only the code is compared here, not the text.
  QcalSaveA(path.c_str(), image, Q_DEFAULT);
  EXPECT_EQ(TakeError().code, Q_ERROR_INVALID_PARAMETER);
  QcalSaveA(nullptr, context, Q_DEFAULT);
  EXPECT_TRUE(Refused("Invalid filename pointer."));
  EXPECT_EQ(QcalRestoreA(nullptr, Q_DEFAULT, Q_DEFAULT, nullptr), Q_NULL);
  EXPECT_TRUE(Refused("Invalid filename pointer."));
}

// A wide name with an unpaired surrogate, or a narrow one that is not UTF-8, names no file. Above all it does
// not name the one that has U+FFFD in the surrogate's place.
TEST_P(PersistenceChecks, ANameThatNamesNoFileIsRefusedAndTouchesNoOther) {
  const TemporaryDirectory folder;
  // D800 is the first half of a surrogate pair and has no second half here. The dot ends the
  // hexadecimal escape, which would otherwise go on as long as hexadecimal digits follow.
  const std::u16string unpaired = folder.path().u16string() + u"/a\xD800.qca";
  // The byte FF does not occur in UTF-8 at all, so this name cannot be converted.
  const std::string malformed = folder.path().string() + "/a\xFF.qca";
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);
  QcalControlInt64(context, Q_CONTEXT_NAME, reinterpret_cast<intptr_t>(u"kept"));
  const OwnedId image = NewImage();
  QcalUniform(image, 0, 0, 0.5, 0.5, 0, Q_DEFAULT);
  // The name that a lossy conversion would give, with U+FFFD in place of the lone surrogate. The
  // file exists and is valid, so a call that converted in this way would succeed on it instead of
  // failing.
  const std::filesystem::path standIn = folder / u"a\uFFFD.qca";
  // Saved from a context of another mode than the one used below, so a save that went to this file
  // by mistake would change its bytes.
  QcalSaveW(standIn.u16string().c_str(), OwnedId(NewContext(Q_LINEAR_INTERPOLATION)), Q_DEFAULT);
  const Bytes standInBytes = ReadFile(standIn);

  void* const wide = const_cast<char16_t*>(unpaired.c_str());
  void* const narrow = const_cast<char*>(malformed.c_str());
  QVL_ID id = context;
  QVL_ID restored = Q_NULL;
  int64_t answer = -1;
  const std::pair<std::function<void()>, const char*> roads[] = {
      {[&] { QcalSaveW(unpaired.c_str(), context, Q_DEFAULT); },
       "Unable to save the calibration context in the specified file."},
      {[&] { QcalSaveA(malformed.c_str(), context, Q_DEFAULT); },
       "Unable to save the calibration context in the specified file."},
      {[&] { QcalStreamW(wide, Q_DEFAULT, Q_STORE, Q_FILE, Q_DEFAULT, Q_DEFAULT, &id, nullptr); },
       "Unable to save the calibration context in the specified stream."},
      {[&] { QcalStreamA(narrow, Q_DEFAULT, Q_STORE, Q_FILE, Q_DEFAULT, Q_DEFAULT, &id, nullptr); },
       "Unable to save the calibration context in the specified stream."},
      {[&] { restored = QcalRestoreW(unpaired.c_str(), Q_DEFAULT, Q_DEFAULT, nullptr); },
       "Invalid calibration file."},
      {[&] { restored = QcalRestoreA(malformed.c_str(), Q_DEFAULT, Q_DEFAULT, nullptr); },
       "Invalid calibration file."},
      {[&] { QcalStreamW(wide, Q_DEFAULT, Q_RESTORE, Q_FILE, Q_DEFAULT, Q_DEFAULT, &restored, nullptr); },
       "Invalid calibration stream."},
      {[&] { QcalStreamW(wide, Q_DEFAULT, Q_LOAD, Q_FILE, Q_DEFAULT, Q_DEFAULT, &id, nullptr); },
       "Invalid calibration stream."},
      {[&] { QbufExport(malformed.c_str(), image, Q_QVL + Q_WITH_CALIBRATION); },
       "Unable to export the image to the specified file."},
  };
  for (const auto& [call, message] : roads) {
    call();
    EXPECT_TRUE(Refused(message, Q_ERROR_INVALID_STREAM)) << message;
    EXPECT_EQ(restored, Q_NULL);
  }
  // The inquiry reports a name that it cannot use by its answer 0, like a file that it cannot
  // read. The variable started at -1, so the call must have written it.
  QcalStreamW(wide, Q_DEFAULT, Q_INQUIRE_CALIBRATION_MODE, Q_FILE, Q_DEFAULT, Q_DEFAULT, nullptr, &answer);
  EXPECT_EQ(answer, 0);

  // The name "kept" has 4 characters, and the length counts the terminator. The failed loads above
  // therefore did not clear or replace the context's name.
  EXPECT_EQ(Inquire(context, Q_CONTEXT_NAME_LENGTH), 5);
  EXPECT_EQ(ReadFile(standIn), standInBytes);
  EXPECT_EQ(CountFiles(folder.path()), 1);
}

}  // namespace
}  // namespace qvl::test
