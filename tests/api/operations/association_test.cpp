/*
 * Exercises how calibration contexts are allocated, freed and associated with images, and how
 * uniform calibrations are computed. The TEST_P tests run with parameter checking on, the record
 * road, and off, the direct road, and ask IsChecking() where the outcomes differ. Expected
 * positions rest on the small calibrations of calibrations.h, so they follow from doubling a pixel
 * and moving an origin. OwnedId holds an id for a scope, and a test that frees an object by hand
 * calls Release() first. A refusal is checked with Refused() right after the call that caused it.
 */
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/core/notifications.h"
#include "platform/core/objects.h"
#include "tests/api/operations/calibrations.h"

namespace qvl::test {
namespace {

constexpr std::string_view kNotForDefault =
    "Q_DEFAULT_UNIFORM_CALIBRATION cannot be used with this function.";

using Allocation = BothRoadsTest;
using Association = BothRoadsTest;
using UniformCalibration = BothRoadsTest;
using AssociationChecks = ApiTest;
// The aliases give one fixture class several names, which sorts the tests into suites. GoogleTest
// instantiates TEST_P tests by suite name, so each alias used with TEST_P needs its own line here.
// AssociationChecks has none because its tests are TEST_F.
QVL_TEST_ON_BOTH_ROADS(Allocation);
QVL_TEST_ON_BOTH_ROADS(Association);
QVL_TEST_ON_BOTH_ROADS(UniformCalibration);

TEST_P(Allocation, MakesAnUncalibratedContextOfEachModeAndLeavesNothingBehind) {
  // Taken before the first allocation and compared at the end, so a single context or identifier
  // that outlives its QcalFree fails the test.
  const int64_t objects = core::LiveObjectCount();
  for (const int64_t mode : {Q_DEFAULT, Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA,
                             Q_3D_ROBOTICS, Q_UNIFORM_TRANSFORMATION}) {
    QVL_ID stored = Q_NULL;
    const QVL_ID context = QcalAlloc(Q_HOST_SYSTEM, mode, Q_DEFAULT, &stored);
    EXPECT_EQ(stored, context);
    // Q_DEFAULT is not kept as a mode: such a context answers Q_LINEAR_INTERPOLATION, while the
    // other five answer the mode they were given.
    EXPECT_EQ(Inquire(context, Q_MODEL_MODE), mode == Q_DEFAULT ? Q_LINEAR_INTERPOLATION : mode);
    EXPECT_EQ(Inquire(context, Q_RUN_STATUS), Q_STATUS_NOT_CALIBRATED);
    // A context is its own owner, whereas an image answers the context it was associated with.
    EXPECT_EQ(Inquire(context, Q_OWNING_CALIBRATION), context);
    EXPECT_EQ(Inquire(context, Q_ALLOCATED_ON), Q_HOST_SYSTEM);
    QcalFree(context);
  }
  // These two kinds are only allocated and freed, so that the object count covers them as well.
  // Passing nullptr shows that the id may be taken from the return value alone.
  for (const int64_t mode : {Q_FIXTURING_OBJECT, Q_BARE_IDENTIFIER})
    QcalFree(QcalAlloc(Q_DEFAULT, mode, Q_DEFAULT, nullptr));
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

TEST_P(Allocation, AnswersTheSystemAsItWasGiven) {
  // Q_DEFAULT is not resolved to Q_HOST_SYSTEM when it is stored: each object has to answer the
  // very value its caller passed.
  for (const QVL_ID system : {QVL_ID{Q_DEFAULT}, QVL_ID{Q_HOST_SYSTEM}}) {
    for (const int64_t mode : {Q_DEFAULT, Q_FIXTURING_OBJECT}) {
      const OwnedId object(QcalAlloc(system, mode, Q_DEFAULT, nullptr));
      EXPECT_EQ(Inquire(object, Q_ALLOCATED_ON), static_cast<double>(system)) << system << " " << mode;
    }
  }
}

TEST_P(Allocation, LeavesTheCallersIdAsItWasWhenRefused) {
  struct Case {
    int64_t mode, initFlag;
    const char* message;
  };
  for (const Case& refused :
       {Case{5, Q_DEFAULT, "Invalid calibration mode."}, Case{Q_DEFAULT, 0, "Invalid mode flag."}}) {
    if (!IsChecking() && refused.initFlag != Q_DEFAULT)
      continue;  // The flag is only checked while checking is on.
    // An arbitrary value that is neither Q_NULL nor the answer of a successful call. A refused
    // allocation returns Q_NULL but must not write it to the variable of the caller, so 12345 has
    // to survive.
    QVL_ID stored = 12345;
    EXPECT_EQ(QcalAlloc(Q_DEFAULT, refused.mode, refused.initFlag, &stored), Q_NULL);
    EXPECT_TRUE(Refused(refused.message));
    EXPECT_EQ(stored, 12345);
  }
}

TEST_P(Allocation, RefusesUnknownModesAndIdsThatAreNotItsToFree) {
  for (const int64_t mode : {0, 5, 1370, 1867}) {
    EXPECT_EQ(QcalAlloc(Q_DEFAULT, mode, Q_DEFAULT, nullptr), Q_NULL);
    EXPECT_TRUE(Refused("Invalid calibration mode."));
  }

  // A live id of another kind. QcalFree has to refuse it and leave the image to its OwnedId, which
  // still frees it at the end of the scope.
  const OwnedId image = NewImage();
  QcalFree(image);
  EXPECT_TRUE(Refused("wrong kind"));
  // Release() hands the id over, so the two calls below are the only frees. The first one is valid
  // and the second meets an id that is already gone.
  const QVL_ID context = NewContext(Q_DEFAULT).Release();
  QcalFree(context);
  QcalFree(context);
  EXPECT_TRUE(Refused("freed"));
  // With checking off this call reports no error, yet it must have no effect either: an image
  // calibrated afterwards still takes (1, 1) to (2, 2).
  QcalFree(Q_DEFAULT_UNIFORM_CALIBRATION);
  EXPECT_TRUE(IsChecking() ? Refused(kNotForDefault) : NoError());
  EXPECT_THAT(WorldOf(UniformImage(), 1, 1), Near(2, 2));
}

// Every image that QcalUniform gave a calibration names the default one, and a fixtured image starts from a
// copy of it, so a call that would calibrate it anew is refused also with checking off.
TEST_P(UniformCalibration, TheDefaultOneCannotBeCalibratedAnew) {
  const OwnedId image = UniformImage(), blank = NewImage();
  // Fixturing at the zero pose leaves pixels as they are, so (1, 1) gives (1, 1). The image is
  // made anew for each probe because one fixtured earlier would hold a copy from before the call
  // under test.
  const auto fixturedWorldOf = [](double x, double y) {
    const OwnedId fixtured = NewImage();
    QcalFixtureDouble(fixtured, Q_NULL, Q_MOVE_RELATIVE, Q_LOCATION_POINT_AND_ANGLE, Q_NULL, 0, 0, 0,
                      Q_DEFAULT);
    return WorldOf(fixtured, x, y);
  };
  const std::vector<double> pixelX = {0, 10, 0, 10}, pixelY = {0, 0, 10, 20}, world = {0, 0, 0, 0};
  const std::function<void()> calls[] = {
      [] { QcalUniform(Q_DEFAULT_UNIFORM_CALIBRATION, 0, 0, 3, 3, 0, Q_DEFAULT); },
      [&] {
        QcalList(Q_DEFAULT_UNIFORM_CALIBRATION, pixelX.data(), pixelY.data(), world.data(), world.data(),
                 nullptr, std::ssize(pixelX), Q_DEFAULT, Q_DEFAULT);
      },
      [&] { QcalGrid(Q_DEFAULT_UNIFORM_CALIBRATION, blank, 0, 0, 0, 3, 3, 1, 1, Q_DEFAULT, Q_DEFAULT); },
  };
  // Both probes follow every attempt: the image calibrated earlier must keep its factor of 2, and
  // a newly fixtured image must still start from the identity.
  for (const auto& call : calls) {
    call();
    EXPECT_TRUE(Refused(kNotForDefault));
    EXPECT_THAT(WorldOf(image, 1, 1), Near(2, 2));
    EXPECT_THAT(fixturedWorldOf(1, 1), Near(1, 1));
  }
}

TEST_P(Allocation, TellsTheCoreWhatBecomesOfAContext) {
  using enum core::Notification;
  // The listener is a lambda without captures, so it can only reach a variable with static
  // storage. That storage is shared by the runs on both roads, which is why it is emptied before
  // listening starts.
  static std::vector<core::Notification> heard;
  UniformImage();  // The first use in the process is announced too.
  heard.clear();
  core::SetNotificationListener([](core::Notification what, QVL_ID, int64_t) { heard.push_back(what); });
  const QVL_ID context = NewContext(Q_UNIFORM_TRANSFORMATION).Release();
  // Two calibrations in a row show which notifications depend on a change. StatusChanged is heard
  // for the first only, since the context is already calibrated when the second one runs, while
  // CalibrationChanged and ContextChanged are heard for both.
  QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT);
  QcalUniform(context, 0, 0, 2, 2, 0, Q_DEFAULT);
  QcalFree(context);
  // Taking the listener away before the comparison keeps later work, also that of other tests, out
  // of the list.
  core::SetNotificationListener(nullptr);
  // On the record road, the twins of QcalAlloc and QcalFree tell the core too.
  if (IsChecking())
    EXPECT_THAT(heard, testing::ElementsAre(ModuleInUse, ModuleInUse, CalibrationChanged, StatusChanged,
                                            ContextChanged, CalibrationChanged, ContextChanged,
                                            ContextAboutToGo, ObjectFreed, ObjectFreed));
  else
    EXPECT_THAT(heard,
                testing::ElementsAre(ModuleInUse, CalibrationChanged, StatusChanged, ContextChanged,
                                     CalibrationChanged, ContextChanged, ContextAboutToGo, ObjectFreed));
}

// The first QcalUniform or QcalFixture of a process says so after the direct road, or before its run on the
// record road; a call that its checks refuse says nothing.
TEST_P(Allocation, AnnounceTheFirstUniformCalibrationOfTheProcessOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // in a new process, where nothing was announced yet
  // The context is allocated before the listener is set, so a ModuleInUse in the list can only
  // stem from QcalUniform. The context is released because std::exit does not run the destructors
  // of local objects.
  const auto listen = [] {
    using enum core::Notification;
    static std::vector<core::Notification> heard;
    const QVL_ID context = NewContext(Q_UNIFORM_TRANSFORMATION).Release();
    core::SetNotificationListener([](core::Notification what, QVL_ID, int64_t) { heard.push_back(what); });
    // The flag is invalid, so the checks refuse the call. It accounts for the leading
    // ContextChanged of the longer list, and ModuleInUse has to wait for the valid call after it.
    if (IsChecking())
      QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT + 1);
    QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT);
    QcalUniform(context, 0, 0, 2, 2, 0, Q_DEFAULT);
    core::SetNotificationListener(nullptr);
    const std::vector<core::Notification> expected =
        IsChecking() ? std::vector{ContextChanged, ModuleInUse,        CalibrationChanged, StatusChanged,
                                   ContextChanged, CalibrationChanged, ContextChanged}
                     : std::vector{CalibrationChanged, StatusChanged,      ModuleInUse,
                                   ContextChanged,     CalibrationChanged, ContextChanged};
    // The lambda runs in the child process of the death test, where a failed expectation would not
    // reach the parent. The exit code carries the verdict instead.
    std::exit(heard == expected ? 0 : 1);
  };
  EXPECT_EXIT(listen(), testing::ExitedWithCode(0), "");
}

TEST_P(Association, CopiesTheCoordinateSystemsAndPassesFromImageToImage) {
  const OwnedId context = DoublingContext(Q_LINEAR_INTERPOLATION);
  QcalRelativeOrigin(context, 5, 0, 0, 0, Q_DEFAULT);
  // Each association takes a copy of the origin as it stands, here 5, and the second image takes
  // its copy from the first. The later moves then touch one object each: x is 20 - 9 = 11 for the
  // context, 20 - 7 = 13 for the image and 20 - 5 = 15 for the second image.
  const OwnedId image = ImageOf(context);
  const OwnedId second = ImageOf(image);
  QcalRelativeOrigin(context, 9, 0, 0, 0, Q_DEFAULT);
  QcalRelativeOrigin(image, 7, 0, 0, 0, Q_DEFAULT);

  EXPECT_THAT(WorldOf(context, 10, 10), Near(11, 20));
  EXPECT_THAT(WorldOf(image, 10, 10), Near(13, 20));
  EXPECT_THAT(WorldOf(second, 10, 10), Near(15, 20));
  // Associating with an image passes on the context behind it, not the image itself.
  EXPECT_EQ(Inquire(second, Q_OWNING_CALIBRATION), context);

  QcalAssociate(Q_NULL, image, Q_DEFAULT);
  EXPECT_EQ(Inquire(image, Q_OWNING_CALIBRATION), Q_NULL);
}

TEST_P(Association, RegionsSeeTheSameWorldAsTheirParent) {
  for (const int64_t mode : {Q_UNIFORM_TRANSFORMATION, Q_PLANAR_PERSPECTIVE}) {
    const OwnedId context = DoublingContext(mode);
    const OwnedId image = ImageOf(context);
    const OwnedId region(QbufRegion(image, 10, 20, 30, 20));
    const OwnedId inner(QbufRegion(region, 1, 2, 8, 8));
    const OwnedId shifted(QbufRegion(image, 0, 0, 8, 8));
    QcalRelativeOrigin(shifted, 3, 0, 0, 0, Q_DEFAULT);
    // The offsets add up to (10 + 1, 20 + 2) = (11, 22), so pixel (1, 1) of the inner region is
    // pixel (12, 23) of the image, which doubles to (24, 46).
    EXPECT_THAT(WorldOf(inner, 1, 1), Near(24, 46));

    // The regions have to follow a move of their parent. From the new origin the point lies at (24
    // - 4, 46 - 6) = (20, 40), and the turn by 90 degrees makes that (-40, 20).
    QcalRelativeOrigin(image, 4, 6, 0, 90, Q_DEFAULT);
    EXPECT_THAT(WorldOf(image, 12, 23), Near(-40, 20));
    EXPECT_THAT(WorldOf(inner, 1, 1), Near(-40, 20));
    EXPECT_THAT(WorldOf(shifted, 12, 23), Near(-43, 20));  // still 3 along x from its parent's origin

    // The inner offset becomes 5 + 10 + 1 = 16. Pixel 17 doubles to 34, which is 30 from the
    // origin along the absolute x axis, and that is the y axis of the turned system.
    QcalControlInt64(image, Q_IMAGE_OFFSET_X, 5);
    EXPECT_EQ(Inquire(inner, Q_IMAGE_OFFSET_X), 16);
    EXPECT_THAT(WorldOf(inner, 1, 1), Near(-40, 30));
  }
}

TEST_P(Association, NoImageResolvesToAFreedContext) {
  OwnedId warped = DoublingContext(Q_LINEAR_INTERPOLATION),
          uniform = DoublingContext(Q_UNIFORM_TRANSFORMATION);
  // The two images differ in what they need after their context is freed. One with a uniform
  // calibration converts on its own, while one with linear interpolation needs the context and
  // must report that it has none.
  const OwnedId orphan = ImageOf(warped), selfContained = ImageOf(uniform);
  QcalFree(warped.Release());
  QvlFree(uniform.Release());

  EXPECT_THAT(WorldOf(selfContained, 3, 4), Near(6, 8));
  QcalInquire(orphan, Q_UNITS_PER_PIXEL_X, nullptr);
  EXPECT_TRUE(Refused("No calibration associated to the object."));
}

TEST_P(Association, ImagesFollowAContextThatIsLoadedWithAUniformCalibration) {
  const OwnedId context = DoublingContext(Q_PLANAR_PERSPECTIVE);
  const OwnedId image = ImageOf(context), region(QbufRegion(image, 10, 20, 30, 20));
  QcalRelativeOrigin(image, 1, 2, 0, 0, Q_DEFAULT);
  const OwnedId uniform = NewContext(Q_UNIFORM_TRANSFORMATION);
  QcalUniform(uniform, 100, 200, 3, 5, 90, Q_DEFAULT);
  // The context keeps its id while its contents are replaced, so the image and the region stay
  // associated and must convert by the new calibration, still from their own origin at (1, 2).
  LoadFrom(uniform, context);

  // With the turn of 90 degrees, x is 100 + 5 * 23 = 215 and y is 200 - 3 * 12 = 164. Taking off
  // the origin leaves (214, 162), and pixel (2, 3) of the region is the same point.
  EXPECT_THAT(WorldOf(image, 12, 23), Near(214, 162));
  EXPECT_THAT(WorldOf(region, 2, 3), Near(214, 162));
  EXPECT_THAT((Xy{Inquire(region, Q_UNITS_PER_PIXEL_X), Inquire(region, Q_UNITS_PER_PIXEL_Y)}), Near(3, 5));
  double length = 0, angle = 0, angleInRegion = 0;
  // Results follow the new calibration too: a length of 2 along y becomes 2 * 5 = 10, and an angle
  // of 0 becomes 90.
  QcalTransformResult(region, Q_FROM_PIXELS, Q_MEASURED_ALONG_Y, 2, &length);
  QcalTransformResult(region, Q_FROM_PIXELS, Q_ANGLE, 0, &angle);
  QcalTransformResultInRegion(region, Q_FROM_PIXELS, Q_ANGLE, 0, 0, 9, 9, 0, &angleInRegion);
  EXPECT_THAT((std::array{length, angle, angleInRegion}), Near(10, 90, 90));
}

TEST_P(Association, RestoringKeepsTheImagesOwnSystemsUnderANewStamp) {
  // Both descriptors have been through as many changes, so their stamps are equal.
  const OwnedId first = DoublingContext(Q_PLANAR_PERSPECTIVE), second = DoublingContext(Q_PLANAR_PERSPECTIVE);
  QcalRelativeOrigin(first, 1, 0, 0, 0, Q_DEFAULT);
  QcalRelativeOrigin(second, 7, 0, 0, 0, Q_DEFAULT);
  const OwnedId image = ImageOf(first);
  // A plain association would copy the origin of the new context and give 20 - 7 = 13. Restoring
  // keeps the image's own origin, so x is 20 - 1 = 19.
  QcalAssociate(second, image, Q_RESTORE_CALIBRATION);
  EXPECT_EQ(Inquire(image, Q_OWNING_CALIBRATION), second);
  EXPECT_THAT(WorldOf(second, 10, 10), Near(13, 20));
  EXPECT_THAT(WorldOf(image, 10, 10), Near(19, 20));

  const OwnedId uniform = NewContext(Q_UNIFORM_TRANSFORMATION), region(QbufRegion(image, 2, 3, 8, 8));
  QcalUniform(uniform, 0, 0, 3, 3, 0, Q_DEFAULT);
  QcalAssociate(uniform, region, Q_RESTORE_CALIBRATION);
  // Pixel (8, 7) of the region is (10, 10) in the image, which the factor of 3 takes to (30, 30).
  // The origin at x = 1 is kept here as well.
  EXPECT_THAT(WorldOf(region, 8, 7), Near(29, 30));
}

TEST_P(Association, RestoringNeedsAContextAndAnImageThatSuitsIt) {
  const OwnedId context = DoublingContext(Q_PLANAR_PERSPECTIVE), camera = NewContext(Q_PINHOLE_CAMERA);
  QcalAssociate(NewContext(Q_FIXTURING_OBJECT), NewImage(), Q_RESTORE_CALIBRATION);
  EXPECT_TRUE(Refused("Q_RESTORE_CALIBRATION must only be used with a calibration context."));
  // A new image has no coordinate systems of its own that could be kept, so there is nothing to
  // restore.
  QcalAssociate(context, NewImage(), Q_RESTORE_CALIBRATION);
  EXPECT_TRUE(Refused("on an image restored via QbufImport() with Q_WITH_CALIBRATION.", Q_ERROR_PARAMETER));

  // The tilt of 20 degrees about x is copied into the image by the association below. A planar
  // context cannot hold such a system, and the refusal has to leave the image with the camera.
  QcalSetCoordinateSystem(camera, Q_RELATIVE_COORDINATE_SYSTEM, Q_DEFAULT, Q_POSE_ABOUT_X, Q_NULL, 20,
                          Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  const OwnedId tilted = ImageOf(camera);
  QcalAssociate(context, tilted, Q_RESTORE_CALIBRATION);
  EXPECT_TRUE(Refused("positions are not compatible with calibration context.", Q_ERROR_PARAMETER));
  EXPECT_EQ(Inquire(tilted, Q_OWNING_CALIBRATION), camera);
}

TEST_P(UniformCalibration, FollowsItsFormulaOnContextsAndImages) {
  const OwnedId context = NewContext(Q_UNIFORM_TRANSFORMATION), image = NewImage();
  for (const QVL_ID id : {QVL_ID{context}, QVL_ID{image}}) {
    QcalUniform(id, 9, 9, 9, 9, 0, Q_DEFAULT);
    QcalRelativeOrigin(id, 5, 5, 0, 45, Q_DEFAULT);  // which the next calibration puts back
    QcalUniform(id, 100, 200, 2, 3, 90, Q_DEFAULT);
    // The turn by 90 degrees leaves x = 100 + 3 * 1 and y = 200 - 2 * 10. A rest of the earlier
    // calibration or of the moved origin would shift both.
    EXPECT_THAT(WorldOf(id, 10, 1), Near(103, 180));
    EXPECT_THAT((Xy{Inquire(id, Q_UNITS_PER_PIXEL_X), Inquire(id, Q_UNITS_PER_PIXEL_Y)}), Near(2, 3));
  }
  EXPECT_EQ(Inquire(context, Q_RUN_STATUS), Q_STATUS_CALIBRATED);
  EXPECT_EQ(Inquire(image, Q_OWNING_CALIBRATION), Q_DEFAULT_UNIFORM_CALIBRATION);

  // The image must still convert after a shutdown, by the same numbers as before.
  QvlShutdown();
  EXPECT_THAT(WorldOf(image, 10, 1), Near(103, 180));

  const OwnedId other = NewContext(Q_LINEAR_INTERPOLATION);
  for (const double offset : {0.0, std::nan("")}) {  // the mode is looked at before the numbers
    QcalUniform(other, offset, 0, 1, 1, 0, Q_DEFAULT);
    EXPECT_TRUE(Refused("Only contexts allocated with Q_UNIFORM_TRANSFORMATION support QcalUniform()."));
  }
  EXPECT_EQ(Inquire(other, Q_IS_CALIBRATED), 0);
}

TEST_P(UniformCalibration, IsFittedFromAnyLayoutOfPoints) {
  const std::vector<std::vector<Xy>> layouts = {
      kFivePixels,
      {{0, 0}, {500, 0}, {100, 400}},
      {{10.1, 20.7}, {630.3, 20.7}, {10.1, 470.9}, {630.3, 470.9}},  // x^2 and y^2 are proportional
      {{10.1, 20.7}, {630.3, 20.9}, {10.0, 470.9}, {630.5, 471.0}},  // or nearly so
      {{0, 0}, {0, 50}, {0, 100}, {50, 0}, {50, 50}, {50, 100}, {100, 0}, {100, 50}, {100, 100}},
  };
  for (const std::vector<Xy>& pixels : layouts) {
    for (const double degrees : {0.0, 33.0, 200.0}) {
      const double c = std::cos(degrees * std::numbers::pi / 180),
                   s = std::sin(degrees * std::numbers::pi / 180);
      // The formula of a uniform calibration with pixel sizes 0.2 and 0.5 and offset (7, -3). At 0
      // degrees, pixel (321, 123) gives (7 + 64.2, -3 + 61.5) = (71.2, 58.5). That pixel is in
      // none of the layouts, so the fit itself is tested and not just its points.
      const auto truth = [&](Xy p) {
        return Xy{7 + c * 0.2 * p[0] + s * 0.5 * p[1], -3 - s * 0.2 * p[0] + c * 0.5 * p[1]};
      };
      const OwnedId context = NewContext(Q_UNIFORM_TRANSFORMATION);
      CalibrateFrom(context, pixels, truth);
      const Xy expected = truth({321, 123});
      EXPECT_THAT(WorldOf(context, 321, 123), Near(expected[0], expected[1]))
          << pixels[1][0] << " " << degrees;
    }
  }
}

TEST_P(UniformCalibration, TellsTheScalesOfTheAxesApartOnAGridOfTwoByTwo) {
  // Squared, the pixels of its corners hardly differ between the axes, so the two scales come from elsewhere.
  const std::vector<Xy> corners = {{0, 0.1}, {100.1, 0}, {0.1, 99.9}, {100, 100}};
  // Rounding takes the slightly displaced corners to exact grid points: (100.1, 0) becomes (10, 0)
  // and (0.1, 99.9) becomes (0, 20). The sizes are then 10 / 100 and 20 / 100, within a tolerance
  // that allows for the displacement of a tenth of a pixel.
  const auto grid = [](Xy p) { return Xy{10 * std::round(p[0] / 100), 20 * std::round(p[1] / 100)}; };
  const OwnedId context = NewContext(Q_UNIFORM_TRANSFORMATION);
  CalibrateFrom(context, corners, grid);
  EXPECT_NEAR(Inquire(context, Q_UNITS_PER_PIXEL_X), 0.1, 1e-3);
  EXPECT_NEAR(Inquire(context, Q_UNITS_PER_PIXEL_Y), 0.2, 1e-3);
}

TEST_P(UniformCalibration, FailsForAMirroredOrCollapsedWorld) {
  // A turn with two positive pixel sizes cannot reverse orientation or lose a dimension. The first
  // two worlds are mirrored, by a sign and by swapped axes, and the others shrink to a line and to
  // a point.
  const std::function<Xy(Xy)> worlds[] = {[](Xy p) {
                                            return Xy{p[0], -p[1]};
                                          },
                                          [](Xy p) {
                                            return Xy{p[1], p[0]};
                                          },
                                          [](Xy p) {
                                            return Xy{p[0] + p[1], 0};
                                          },
                                          [](Xy) {
                                            return Xy{4, 4};
                                          }};
  for (const auto& world : worlds) {
    const OwnedId context = NewContext(Q_UNIFORM_TRANSFORMATION);
    CalibrateFrom(context, kFivePixels, world);
    EXPECT_TRUE(Refused("Internal numerical problem.", Q_ERROR_CALIBRATION));
    EXPECT_EQ(Inquire(context, Q_RUN_STATUS), Q_STATUS_NUMERICAL_FAILURE);
  }
}

TEST_P(UniformCalibration, ForgetsTheErrorsOfEarlierPoints) {
  const std::function<void(QVL_ID)> replacements[] = {
      [](QVL_ID context) { QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT); },
      [](QVL_ID context) { QcalControlInt64(context, Q_CLEAR_RECORDS, Q_DEFAULT); }};
  for (const auto& replace : replacements) {
    const OwnedId context = NewContext(Q_UNIFORM_TRANSFORMATION);
    // A shear cannot be expressed by a turn and two scales, so the fit leaves errors at the
    // points. With a single record, its largest error is also the overall one.
    CalibrateFrom(context, kFivePixels, [](Xy p) { return Xy{p[0] + 0.1 * p[1], p[1]}; });
    EXPECT_GT(Inquire(context, Q_OVERALL_MAX_PIXEL_ERROR), 0.5);
    EXPECT_EQ(Inquire(context, Q_RECORD_MAX_PIXEL_ERROR), Inquire(context, Q_OVERALL_MAX_PIXEL_ERROR));
    replace(context);
    EXPECT_EQ(Inquire(context, Q_OVERALL_MAX_PIXEL_ERROR), 0);
  }
}

TEST_F(AssociationChecks, AllowContextsOnTheHostOnly) {
  const OwnedId otherSystem(core::AllocateId(core::ObjectType::System, nullptr, nullptr));
  // The mode 5 and the flag 0 are invalid as well, so the message proves that the system is looked
  // at first.
  EXPECT_EQ(QcalAlloc(otherSystem, 5, 0, nullptr), Q_NULL);
  EXPECT_TRUE(Refused("Operation is not supported on the requested system."));
  EXPECT_EQ(QcalRestoreA("absent", otherSystem, 0, nullptr), Q_NULL);
  EXPECT_TRUE(Refused("Operation is not supported on the requested system."));
}

TEST_F(AssociationChecks, ComeInTheirOrder) {
  // Each call repairs the argument that was refused before it and leaves the later ones wrong,
  // which makes the message show the order: mode before flag here, then flag, pixel size and
  // default calibration for QcalUniform.
  EXPECT_EQ(QcalAlloc(Q_DEFAULT, 5, 0, nullptr), Q_NULL);
  EXPECT_TRUE(Refused("Invalid calibration mode."));
  EXPECT_EQ(QcalAlloc(Q_DEFAULT, Q_DEFAULT, 0, nullptr), Q_NULL);
  EXPECT_TRUE(Refused("Invalid mode flag."));

  QcalAssociate(Q_DEFAULT_UNIFORM_CALIBRATION, NewImage(), Q_DEFAULT);
  EXPECT_TRUE(Refused(kNotForDefault));

  QcalUniform(Q_DEFAULT_UNIFORM_CALIBRATION, 0, 0, 0, 1, 0, 0);
  EXPECT_TRUE(Refused("Invalid control flag."));
  // NaN compares false with everything, so a test for size <= 0 would let it pass. It has to be
  // refused like zero and negative sizes.
  for (const double size : {0.0, -1.0, std::nan("")}) {
    QcalUniform(Q_DEFAULT_UNIFORM_CALIBRATION, 0, 0, 1, size, 0, Q_DEFAULT);
    EXPECT_TRUE(Refused("PixelSize should be greater than 0."));
  }
  QcalUniform(Q_DEFAULT_UNIFORM_CALIBRATION, 0, 0, 1, 1, 0, Q_DEFAULT);
  EXPECT_TRUE(Refused(kNotForDefault));
}

}  // namespace
}  // namespace qvl::test
