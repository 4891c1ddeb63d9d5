// Input from which no calibration can be made must never end in success.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include "reliability/invariants.h"
#include "reliability/production_line.h"

namespace qvl::test {
namespace {

using BadNumbers = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(BadNumbers);

// DBL_MAX is what a failed conversion hands to a caller who does not look.
constexpr double kNoMeasures[] = {NAN, INFINITY, -INFINITY, DBL_MAX, -1e200};

// Sends each bad number through each call and compares a snapshot of both contexts and the image,
// so that a call which reports an error but has already changed something is caught as well.
TEST_P(BadNumbers, AreRefusedAndChangeNothing) {
  const SceneContext camera = CalibratedFromPoints(Q_PINHOLE_CAMERA);
  const SceneContext uniform = CalibratedFromPoints(Q_UNIFORM_TRANSFORMATION);
  const OwnedId image = NewImage();
  QcalAssociate(camera, image, Q_DEFAULT);
  const auto setPose = [&](int64_t form, double a, double b, double c, double d = Q_DEFAULT) {
    QcalSetCoordinateSystem(camera, Q_TOOL_COORDINATE_SYSTEM, Q_DEFAULT, form, Q_NULL, a, b, c, d);
  };
  // Each entry puts the bad number in one place and keeps the other arguments sound. The
  // reciprocal turns infinity into a scale of 0 and 1e200 into 1e-200, which tests scales that are
  // too small; abs keeps the sign from being the reason for a refusal.
  const std::function<void(double)> calls[] = {
      [&](double bad) { QcalUniform(uniform, bad, 0, 1, 1, 0, Q_DEFAULT); },
      [&](double bad) { QcalUniform(uniform, 0, 0, 1, std::abs(bad), 0, Q_DEFAULT); },
      [&](double bad) { QcalUniform(image, 0, 0, std::abs(1 / bad), 1, 0, Q_DEFAULT); },
      [&](double bad) { QcalUniform(image, 0, 0, 1, 1, bad, Q_DEFAULT); },
      [&](double bad) { QcalRelativeOrigin(uniform, 0, bad, 0, 0, Q_DEFAULT); },
      [&](double bad) { QcalRelativeOrigin(image, 0, 0, 0, bad, Q_MOVE_POSE); },
      [&](double bad) { setPose(Q_POSE_TRANSLATION, 0, 0, bad); },
      [&](double bad) { setPose(Q_POSE_EULER_XYZ, 0, bad, 0); },
      [&](double bad) { setPose(Q_POSE_QUATERNION, 1, bad, 0, 0); },
      [&](double bad) {
        camera.SetPose(Q_CAMERA_FRAME_SYSTEM, Q_DEFAULT, Motion::Shift({bad, 0, 0}));
      },
      [&](double bad) { QcalGrid(camera, image, 0, 0, bad, 4, 5, 1, 1, Q_DEFAULT, Q_DEFAULT); },
      [&](double bad) { QcalGrid(camera, image, 0, 0, 0, 4, 5, bad, 1, Q_DEFAULT, Q_DEFAULT); },
  };
  // The association makes camera and image depend on each other, so all three objects are captured
  // together.
  const auto state = [&] { return StateOfContext(camera) + StateOfContext(uniform) + StateOfBuffer(image); };
  const std::string before = state();

  for (const double bad : kNoMeasures) {
    for (const auto& call : calls) {
      call(bad);
      // The difference of the two addresses is the index of the call, which names the failing
      // entry.
      EXPECT_EQ(TakeError().code, Q_ERROR_INVALID_PARAMETER) << bad << " in call " << &call - calls;
    }
    for (const int64_t type : {Q_CAMERA_FOCAL_SCALE, Q_CAMERA_DISTORTION, Q_CAMERA_PRINCIPAL_X, Q_RELATIVE_X,
                               Q_TOOL_POSITION_Z, Q_USER_SCALE_X}) {
      QcalControlDouble(camera, type, bad);
      // With checking on the value is refused with an error; with checking off it raises none, but
      // the comparison below still demands that nothing changed.
      EXPECT_TRUE(IsChecking() ? Refused("Invalid control value.") : NoError()) << bad << " as " << type;
    }
    // Compared inside EXPECT_TRUE, so a failure names the number and does not print two complete
    // states.
    EXPECT_TRUE(state() == before) << bad;
  }
}

TEST_P(BadNumbers, OfRowsAreRefusedBeforeTheSearch) {
  const OwnedId context = NewContext(Q_DEFAULT), image = NewImage();
  for (const int64_t rows : {int64_t{-1}, int64_t{2}, INT64_MIN, INT64_MAX}) {
    QcalGrid(context, image, 0, 0, 0, rows, 5, 1, 1, Q_DEFAULT, Q_CHESSBOARD_GRID);
    // INT64_MAX is the only one above 2 and is reported as too many, although multiplying it by
    // five columns would overflow. The others, 2 included, are too few.
    EXPECT_TRUE(Refused(rows > 2 ? "Too many calibration points" : "There must be at least")) << rows;
  }
}

// Trimming the flat triangles off a mesh must leave every point a triangle to interpolate in.
TEST_F(ApiTest, PointsAlongANarrowStripInterpolateOrAreDegenerate) {
  // A fixed seed makes the round named in a failure repeatable.
  RandomSource random(1);
  const SceneContext context(Q_LINEAR_INTERPOLATION, SmallScene());
  const auto worldOf = [](Vec2 pixel) { return Vec2{2 * pixel.x + 5, 2 * pixel.y}; };
  for (int round = 0; round < 1500; ++round) {
    PointPairs pairs;
    // Gives 4 to 9 points in a strip 200 pixels long and 3 to 52 pixels high, so many triangles
    // are nearly flat.
    for (int i = 0; i < 4 + round % 6; ++i) {
      const Vec2 pixel = {random.Uniform(0, 200), random.Uniform(0, 3 + round % 50)};
      pairs.Add(pixel, {worldOf(pixel).x, worldOf(pixel).y, 0});
    }
    // Calling the points degenerate is a valid answer; calibrating with them and interpolating
    // wrongly is not.
    if (context.Calibrate(pairs) == Q_STATUS_DEGENERATE_POINTS)
      continue;
    for (int64_t i = 0; i < pairs.size(); ++i) {
      // Half a pixel off the point, the position may lie in any neighbouring triangle or outside
      // the mesh. The true mapping is linear, (10, 4) going to (25, 8) for example, so any sound
      // triangle gives it almost exactly.
      const Vec2 beside = {pairs.pixelX[i] + 0.5, pairs.pixelY[i] - 0.5};
      ASSERT_LT(Distance(ToWorld(context, beside), worldOf(beside)), 1e-6) << "round " << round;
    }
  }
}

TEST_P(BadNumbers, NeverCalibrate) {
  const auto scale = [](std::vector<double>& values, double factor) {
    std::ranges::for_each(values, [&](double& value) { value *= factor; });
  };
  // The rounding cases are not exactly collinear, so a test against zero would miss them. The
  // scaled ones fail in the squares: 100 * 1e300 squared overflows, and 100 * 1e-157 squared is
  // 1e-310, below the normal range of a double.
  const struct {
    const char* name;
    std::function<void(PointPairs&)> spoil;
  } cases[] = {
      {"a pixel that is no number", [](PointPairs& p) { p.pixelY[7] = NAN; }},
      {"an infinite world point", [](PointPairs& p) { p.worldX[0] = INFINITY; }},
      {"a failed conversion", [](PointPairs& p) { p.worldX[19] = p.worldY[19] = DBL_MAX; }},
      {"one pixel for all", [&](PointPairs& p) { scale(p.pixelX, 0), scale(p.pixelY, 0); }},
      {"one world point for all", [&](PointPairs& p) { scale(p.worldX, 0), scale(p.worldY, 0); }},
      {"pixels on a line", [](PointPairs& p) { p.pixelY = p.pixelX; }},
      {"pixels on a line but for rounding",
       [&](PointPairs& p) { p.pixelY = p.pixelX, scale(p.pixelY, 0.3); }},
      {"world points on an axis", [&](PointPairs& p) { scale(p.worldY, 0); }},
      {"world points on a line but for rounding",
       [&](PointPairs& p) {
         // The order counts: y is computed from the x that was just changed. The point (50, 70)
         // becomes (60, 18), on the line y = 0.3 x.
         for (int64_t i = 0; i < p.size(); ++i)
           p.worldX[i] += p.worldY[i] / 7, p.worldY[i] = 0.3 * p.worldX[i];
       }},
      {"a world too large", [&](PointPairs& p) { scale(p.worldX, 1e300), scale(p.worldY, 1e300); }},
      {"pixels too small", [&](PointPairs& p) { scale(p.pixelX, 1e-157), scale(p.pixelY, 1e-157); }},
      {"a world too small", [&](PointPairs& p) { scale(p.worldX, 1e-300), scale(p.worldY, 1e-300); }},
  };
  for (const auto& [name, spoil] : cases) {
    PointPairs pairs = SmallScene().GridPoints();
    spoil(pairs);
    for (const int64_t mode :
         {Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA}) {
      SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(mode));
      // Starts from a context that is already calibrated, so success left over from the earlier
      // calibration would show up as a wrong status.
      const SceneContext context = CalibratedFromPoints(mode);
      // Displacing the camera is a calibration of its own kind and has to refuse the same points.
      if (mode == Q_PINHOLE_CAMERA) {
        EXPECT_NE(context.Calibrate(pairs, Q_DISPLACE_CAMERA_COORD), Q_STATUS_CALIBRATED) << "displaced";
      }
      EXPECT_NE(context.Calibrate(pairs), Q_STATUS_CALIBRATED);
      TakeError();
      // Even after the refusal the context must remain in a state that can be stored and restored.
      ExpectRestorable(context);
    }
  }
}

}  // namespace
}  // namespace qvl::test
