/*
 * Checks how 3D points and ray directions convert between pixels and the camera, absolute and
 * relative systems. The fixture calibrates a camera on a synthetic scene, sets its relative plane
 * askew, and gives the tests an image, a region of it and a corrected image of that plane. Tests
 * work out expected positions by chaining the scene's projection with rigid motions, then compare
 * them with Convert3d or the list call. They run on two roads, and where only one validates
 * arguments the expectation branches on IsChecking(). Later tests cover planar models, depth maps,
 * undefined systems and a table of refusals.
 */
#include <cmath>

#include "persist/context/calibrated_contexts.h"
#include "transform/calibrated_scene.h"

namespace qvl::test {
namespace {

constexpr int64_t kRays = Q_UNIT_DIRECTION_VECTOR;

Vec3 Flat(Vec2 point) { return {point.x, point.y, 0}; }
Vec3 Scaled(Vec3 v, double factor) { return {v.x * factor, v.y * factor, v.z * factor}; }
// Divides by the length, so v must not be the zero vector.
Vec3 Unit(Vec3 v) { return Scaled(v, 1 / Distance(v, {})); }
// A direction has no position, so only the rotation may act on it; applying the whole motion would
// add its shift to the ray.
Vec3 Turned(Motion motion, Vec3 v) { return Motion{motion.rotation}(v); }

// A camera whose relative system lies askew in the absolute one, an ordinary region of its image, and a
// corrected image.
class Points3d : public BothRoadsTest {
 protected:
  // The pose has to be set before the correction, because the tests expect the corrected image to
  // show that relative plane. The correction passes Q_DEFAULT where a context could stand, so it
  // relies on the association made just before it.
  Points3d() {
    context.SetPose(kRelative, kAbsolute, relative);
    QcalAssociate(context, image, Q_DEFAULT);
    QcalTransformImage(image, corrected, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  }

  // Members are built in this order, whatever the constructor does: the context is calibrated from
  // the scene, and the region needs its parent image. They are destroyed in reverse, so the region
  // goes before the image.
  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
  const Motion relative = Motion::Shift({30, -20, 15}) * Motion::Turn({1, 2, 6}, 35);
  const OwnedId image = NewImage(160, 128);
  const OwnedId region{QbufRegion(image, 40, 30, 50, 50)};
  const OwnedId corrected = NewImage(20, 10);
};
QVL_TEST_ON_BOTH_ROADS(Points3d);

TEST_P(Points3d, ConvertsPixelsOfBothKindsToAndFromEveryWorldSystem) {
  const Vec3 onPlane{70, 95, 0};
  const Vec3 absolute = relative(onPlane);
  const Vec3 inCamera = scene.worldToCamera()(absolute);
  const Vec2 seen = scene.Project(absolute);
  // One world point as each image sees it. The region starts at (40, 30) of its parent, so a
  // parent pixel (100, 90) is its (60, 60); the corrected image looks straight at the relative
  // plane, so x and y on that plane give its pixel.
  const std::pair<QVL_ID, Vec3> pixels[] = {{region, {seen.x - 40, seen.y - 30, 0}},
                                            {corrected, Flat(ToPixel(corrected, {onPlane.x, onPlane.y}))}};
  // Each system comes with the motion that takes camera coordinates into it, so every expectation
  // below starts from inCamera.
  const std::pair<int64_t, Motion> systems[] = {{kCamera, {}},
                                                {kAbsolute, scene.cameraToWorld()},
                                                {kRelative, relative.Inverse() * scene.cameraToWorld()}};
  for (const auto& [id, pixel] : pixels) {
    for (const auto& [system, fromCamera] : systems) {
      SCOPED_TRACE(testing::Message() << (id == region ? "ordinary" : "corrected") << ", system " << system);
      const Vec3 ray = Turned(fromCamera, Unit(inCamera));
      // Length of a ray left unnormalized. From an ordinary pixel it reaches only to depth 1 in
      // front of the camera, from a corrected one all the way to the plane: for a point at (3, 4,
      // 12), whose distance is 13, that is 13 / 12 against 13.
      const double rawLength = Distance(inCamera, {}) / (id == region ? inCamera.z : 1);
      EXPECT_THAT(Convert3d(id, kPixel, system, pixel), IsNear(fromCamera(inCamera), 1e-5));
      EXPECT_THAT(Convert3d(id, kPixel, system, pixel, kRays), IsNear(ray, 1e-8));
      EXPECT_THAT(Convert3d(id, kPixel, system, pixel, kRays + Q_SKIP_NORMALIZATION),
                  IsNear(Scaled(ray, rawLength), 1e-5));
      // On the way back to pixels only the direction counts, which a ray a thousandth of a unit
      // long shows.
      EXPECT_THAT(Convert3d(id, system, kPixel, Scaled(ray, 1e-3), kRays), IsNear(pixel, 1e-5));
    }
    EXPECT_THAT(Convert3d(id, kRelative, kPixel, onPlane), IsNear(pixel, 1e-5));
  }

  // This point lies off the relative plane, which an ordinary image can still project because it
  // has a whole camera behind it.
  const Vec3 raised{10, 140, -80};
  EXPECT_THAT(Convert3d(image, kAbsolute, kPixel, raised), IsNear(Flat(scene.Project(raised)), 1e-5));
  EXPECT_THAT(Convert3d(image, kRelative, kCamera, raised),
              IsNear(scene.worldToCamera()(relative(raised)), 1e-5));
}

// A pose composed with its own inverse is the identity only up to rounding; the points must come back as
// they were. The checked road refuses the pair before converting anything.
TEST_P(Points3d, LeavesPointsAloneBetweenASystemAndItself) {
  const Vec3 point{0.1, -73.3, 917.7};
  for (const int64_t system : {kRelative, kCamera, kAbsolute}) {
    const Vec3 same = Convert3d(image, system, system, point);
    if (IsChecking())
      EXPECT_TRUE(Refused("does not support")) << system;
    else
      EXPECT_TRUE(same.x == point.x && same.y == point.y && same.z == point.z) << system;
  }
}

TEST_P(Points3d, MarksPointsAndRaysThatMissTheImageOrThePlane) {
  const Vec3 behind{10, 20, -300};
  // Projection divides by Z, so a point behind the camera lands on the pixel of its mirror image
  // through the centre. Only Q_REJECT_BEHIND tells the two apart.
  EXPECT_THAT(Convert3d(image, kCamera, kPixel, behind),
              IsNear(Convert3d(image, kCamera, kPixel, Scaled(behind, -1)), 1e-9));
  EXPECT_THAT(Convert3d(image, kCamera, kPixel, behind, Q_REJECT_BEHIND), IsUnconvertible());
  // Here x / z is 125, about half a degree short of a right angle to the optical axis, and that
  // already counts as missing the image.
  EXPECT_THAT(Convert3d(image, kCamera, kPixel, {100, 0, 0.8}), IsUnconvertible());
  EXPECT_THAT(Convert3d(image, kCamera, kPixel, {}), IsUnconvertible());  // the centre of projection
  // The same ratio, now measured against the relative plane: the ray runs almost parallel to it
  // and is taken never to meet it.
  EXPECT_THAT(Convert3d(corrected, kRelative, kPixel, {1, 0, 0.008}, kRays), IsUnconvertible());
  for (const QVL_ID id : {QVL_ID{image}, QVL_ID{corrected}}) {
    EXPECT_THAT(Convert3d(id, kCamera, kPixel, behind, kRays), testing::Not(IsUnconvertible()));
    EXPECT_THAT(Convert3d(id, kCamera, kPixel, behind, kRays + Q_REJECT_BEHIND), IsUnconvertible());
    EXPECT_THAT(Convert3d(id, kCamera, kPixel, {}, kRays), IsUnconvertible());
    // With normalization skipped the length is taken as given, so a vector of 1e-3 is too short to
    // be a direction, although it points straight ahead.
    EXPECT_THAT(Convert3d(id, kCamera, kPixel, {0, 0, 1e-3}, kRays + Q_SKIP_NORMALIZATION),
                IsUnconvertible());
  }

  // Moves the relative plane 50 units behind the camera. The line of sight through the principal
  // point then meets it only when extended backwards, at Z = -50, and Q_REJECT_BEHIND refuses
  // that.
  context.SetPose(kRelative, kCamera, Motion::Shift({0, 0, -50}));
  EXPECT_THAT(Convert3d(context, kPixel, kCamera, Flat(scene.principalPoint())),
              IsNear(Vec3{0, 0, -50}, 1e-6));
  EXPECT_EQ(Convert3d(context, kPixel, kCamera, {5, 5}, Q_REJECT_BEHIND).z, DBL_MAX);
}

TEST_P(Points3d, APlanarModelConvertsThroughItsRelativePlane) {
  const SceneContext planar = Calibrated(Q_LINEAR_INTERPOLATION, scene);
  // Moving the relative origin must not show in absolute results, so the expected point still
  // comes straight from the scene.
  QcalRelativeOrigin(planar, 30, 40, 0, 25, Q_DEFAULT);
  const Vec3 pixel{44, 60, 0};
  const Vec3 world = Flat(scene.Unproject({44, 60}));
  EXPECT_THAT(Convert3d(planar, kPixel, kAbsolute, pixel), IsNear(world, 1e-6));
  EXPECT_THAT(Convert3d(planar, kAbsolute, kPixel, world), IsNear(pixel, 1e-6));
  const Vec3 outside = Convert3d(planar, kPixel, kAbsolute, {-50, 0}, Q_REJECT_OUTSIDE);
  EXPECT_THAT((std::array{outside.x, outside.y, outside.z}), testing::Each(DBL_MAX));

  // A planar model has no centre of projection to cast rays from, so both roads refuse them. The
  // camera system is only refused where arguments are checked.
  Convert3d(planar, kPixel, kAbsolute, pixel, kRays);
  EXPECT_TRUE(Refused("a 3D calibration context is required.", Q_ERROR_PARAMETER));
  Convert3d(planar, kPixel, kCamera, pixel);
  EXPECT_TRUE(IsChecking() ? Refused("An undefined coordinate system is used.") : NoError());
}

TEST_P(Points3d, AnImageOfAFormerCameraCastsNoRaysThroughAPlanarModel) {
  // Replaces the camera in the same context with a planar model, while the image was associated
  // when it still held a camera.
  LoadFromMemory(context, SaveToMemory(Calibrated(Q_LINEAR_INTERPOLATION, scene)));
  Convert3d(image, kPixel, kCamera, {10, 20}, kRays);
  EXPECT_TRUE(Refused("a 3D calibration context is required.", Q_ERROR_PARAMETER));
}

TEST_P(Points3d, ReadsADepthMapAtTheNearestPixel) {
  const OwnedId words = NewImage(20, 10, 16 + Q_UNSIGNED);
  QcalAssociate(corrected, words, Q_DEFAULT);
  std::vector<uint16_t> wordDepths(200, 255);
  std::vector<uint8_t> byteDepths(200, 255);
  // The largest value of the pixel type marks a missing depth: 255 in the byte map, 65535 in the
  // word map, where 255 is an ordinary depth. Index 199 is the last pixel, (19, 9).
  wordDepths[0] = 65535;
  wordDepths[199] = byteDepths[199] = 40;
  QbufWrite(words, wordDepths.data());
  QbufWrite(corrected, byteDepths.data());

  for (const QVL_ID map : {QVL_ID{corrected}, QVL_ID{words}}) {
    QcalControlDouble(map, Q_Z_REFERENCE, -0.5);
    QcalControlDouble(map, Q_EXTRA_VALUE, 3);
    const auto fromImage = [&](Vec2 pixel) {
      Vec3 point;
      QcalTransformCoordinate3dList(map, kPixel, kAbsolute, 1, &pixel.x, &pixel.y, nullptr, &point.x,
                                    &point.y, &point.z, Q_DEPTH_MAP);
      return point;
    };
    // The depth is read at the nearest pixel, where (19.4, 8.5) rounds to (19, 9) and finds 40,
    // which the two controls turn into 40 * -0.5 + 3 = -17. X and Y still follow the unrounded
    // position.
    const Vec2 under = ToWorld(map, {19.4, 8.5});
    const Vec3 point = relative({under.x, under.y, -17});
    EXPECT_THAT(fromImage({19.4, 8.5}), IsNear(point, 1e-9));
    EXPECT_THAT(Convert3d(map, kPixel, kAbsolute, {19.4, 8.5, 40}, Q_DEPTH_MAP), IsNear(point, 1e-9));
    EXPECT_THAT(Convert3d(map, kAbsolute, kPixel, point, Q_DEPTH_MAP), IsNear(Vec3{19.4, 8.5, 40}, 1e-9));
    // Given depths need no image, and may go to a world without Z.
    Vec2 given{19.4, 8.5}, shown;
    double depth = 40;
    QcalTransformCoordinate3dList(map, kPixel, kAbsolute, 1, &given.x, &given.y, &depth, &shown.x, &shown.y,
                                  nullptr, Q_DEPTH_MAP);
    EXPECT_THAT(shown, IsNear(Vec2{point.x, point.y}, 1e-9));
    // Both maps hold 255 at this pixel, which is a gap in bytes but a depth in words.
    EXPECT_EQ(fromImage({5, 5}).z == DBL_MAX, map == corrected);
    // Pixel (0, 0) holds the missing value in both maps. The others round to column 20 or -1, just
    // off a map 20 wide, or cannot become an index at all, so they must be caught before the depth
    // is read.
    for (const Vec2 pixel : {Vec2{0, 0}, Vec2{19.5, 9}, Vec2{-0.51, 1}, Vec2{1e300, 1}, Vec2{1, NAN}})
      EXPECT_EQ(fromImage(pixel).z, DBL_MAX) << pixel.x;
  }
}

TEST_P(Points3d, NeedsTheSystemsThatAnImageWasNeverGiven) {
  const OwnedId uniform = NewImage();
  QcalUniform(uniform, 10, 20, 2, 3, 0, Q_DEFAULT);
  Convert3d(uniform, kPixel, kAbsolute, {1, 1});
  EXPECT_TRUE(IsChecking() ? Refused("An undefined coordinate system is used.") : NoError());
  // Placing the relative origin moves the system but leaves it undefined; setting it defines it, which a
  // planar calibration allows only while its pixels keep their place.
  QcalRelativeOrigin(uniform, 0, 0, 0, 0, Q_DEFAULT);
  Convert3d(uniform, kPixel, kAbsolute, {1, 1});
  EXPECT_TRUE(IsChecking() ? Refused("An undefined coordinate system is used.") : NoError());
  QcalSetCoordinateSystem(uniform, kRelative, kAbsolute,
                          Q_IDENTITY + Q_REPLACE_POSE + Q_DO_NOT_MODIFY_CORRECTED_INFO, Q_NULL, Q_DEFAULT,
                          Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  EXPECT_TRUE(NoError());
  // The pixel maps to (10 + 2 * 1, 20 + 3 * 1).
  EXPECT_THAT(Convert3d(uniform, kPixel, kAbsolute, {1, 1}), IsNear(Vec3{12, 23, 0}, 1e-12));

  // Without its pose, the camera would seem to stand at the absolute origin, and its rays would start there.
  const SceneContext late(Q_PINHOLE_CAMERA, scene);
  // Associating before calibrating leaves the image without the pose that the calibration finds
  // later, and both roads must notice.
  QcalAssociate(late, image, Q_DEFAULT);
  late.Calibrate(scene.GridPoints());
  for (const auto& [from, to] : {std::pair{kAbsolute, kPixel}, {kPixel, kAbsolute}}) {
    Convert3d(image, from, to, {10, 20, 30});
    EXPECT_TRUE(Refused("An undefined coordinate system is used."));
    Convert3d(image, from, to, {0.1, 0.2, 1}, kRays);
    EXPECT_TRUE(Refused("a 3D calibration context is required.", Q_ERROR_PARAMETER));
  }
}

TEST_P(Points3d, RefusesWhatItCannotDoAndWritesNothing) {
  const OwnedId uniform = NewContext(Q_UNIFORM_TRANSFORMATION);
  QcalUniform(uniform, 0, 0, 1, 1, 0, Q_DEFAULT);
  const OwnedId floats = NewImage(4, 4, 32 + Q_FLOAT);
  const OwnedId uncalibrated = NewContext(Q_DEFAULT);
  // Gives this image a Z scale, so that its depth-map case below fails for the missing Z
  // destination and not for the scale.
  QcalControlDouble(corrected, Q_Z_REFERENCE, 1);
  QcalAssociate(corrected, floats, Q_DEFAULT);
  // Bits that say which Z arrays are passed; a Z array left out goes in as a null pointer.
  enum Arrays { kNoZ = 0, kSourceZ = 1, kDestinationZ = 2, kBothZ = 3 };
  const struct {
    QVL_ID id;
    int64_t from, to;
    Arrays arrays;
    int64_t mode;
    bool onBothRoads;
    const char* message;
    // Rows that name no code expect this one.
    int64_t code = Q_ERROR_INVALID_PARAMETER;
  } cases[] = {
      {image, kCamera, kCamera, kBothZ, 0, false, "QcalTransfromCoordinate3dList() does not support"},
      {image, kCamera, kPixel, kSourceZ, Q_ONTO_PLANE, false, "Invalid mode flag."},
      {image, kCamera, kAbsolute, kBothZ, Q_DEPTH_MAP, false, "Invalid mode flag."},
      {uncalibrated, kPixel, kRelative, kNoZ, 0, true, "Calibration must be done", Q_ERROR_PARAMETER},
      {image, kPixel, kRelative, kBothZ, 0, true, "Q_PIXEL_COORDINATE_SYSTEM must be NULL."},
      {image, -1, kRelative, kBothZ, 0, true, "Invalid coordinate system."},
      {image, kRelative, Q_LASER_LINE_COORDINATE_SYSTEM, kBothZ, 0, true, "Invalid coordinate system."},
      {corrected, kPixel + Q_DEPTH_MAP, kPixel, kNoZ, 0, true, "Invalid coordinate system."},
      {image, kPixel, kCamera, kNoZ, kRays, false, "the Z array pointer corresponding to the world"},
      {image, kPixel, kAbsolute, kNoZ, 0, false, "unless source and destination are coplanar."},
      {corrected, kPixel, kAbsolute, kNoZ, 0, false, "unless source and destination are coplanar."},
      {image, kRelative, kAbsolute, kNoZ, 0, false, "unless source and destination are coplanar."},
      {uniform, kRelative, kAbsolute, kSourceZ, 0, false, "Z coordinates set to 0.0.", Q_ERROR_PARAMETER},
      {corrected, kRelative, kPixel, kSourceZ, 0, false, "Z coordinates set to 0.0.", Q_ERROR_PARAMETER},
      {corrected, kAbsolute, kPixel, kNoZ, 0, false, "must lie on the relative Z=0 plane"},
      {image, kPixel, kRelative, kBothZ, Q_DEPTH_MAP, false, "must have a valid Z scale."},
      {floats, kPixel, kRelative, kDestinationZ, Q_DEPTH_MAP, true, "must be 8- or 16-bit unsigned"},
      {corrected, kPixel, kRelative, kNoZ, Q_DEPTH_MAP, false, "the ZDstArray parameter must not be Q_NULL."},
  };
  for (const auto& c : cases) {
    // Each source coordinate is 1, Z included, which is what breaks the rule of the rows that
    // demand Z = 0. The 7 is a marker: it must survive a refused call.
    const double in = 1;
    double out = 7;
    QcalTransformCoordinate3dList(c.id, c.from, c.to, 1, &in, &in, c.arrays & kSourceZ ? &in : nullptr, &out,
                                  &out, c.arrays & kDestinationZ ? &out : nullptr, c.mode);
    // Rows refused only by the checked road say nothing about the other one, whose result is
    // ignored.
    if (IsChecking() || c.onBothRoads) {
      EXPECT_TRUE(Refused(c.message, c.code)) << "case " << &c - cases;
      EXPECT_EQ(out, 7) << "case " << &c - cases;
    }
    // The ignored calls may have left an error, which must not be mistaken for that of the next
    // row.
    TakeError();
  }
}

}  // namespace
}  // namespace qvl::test
