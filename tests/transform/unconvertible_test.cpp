/*
 * Feeds zeros, huge numbers, infinities and NaNs through the conversions and demands a finite
 * answer each time, the largest double standing for what has none. AnswersOf gathers the outputs
 * for one calibrated object into a single list, which the AreAllFinite matcher then searches. The
 * first test does this for a context, an image and a corrected image under five models. The second
 * gives an image a pose that its calibration cannot serve, by loading a file over the camera that
 * the image is associated with.
 */
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/temporary_directory.h"
#include "transform/world_image.h"

namespace qvl::test {
namespace {

// A number, or the largest double for what could not be converted: never an infinity or a NaN.
MATCHER(AreAllFinite, "") {
  for (const double value : arg) {
    // DBL_MAX is itself finite and passes, so only infinities and NaNs are caught.
    if (!std::isfinite(value)) {
      *result_listener << "which holds " << value;
      return false;
    }
  }
  return true;
}

using Unconvertible = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(Unconvertible);

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kFarValues = {0,       1e-300,   1e12, -1e12,     1e300,     -1e300,
                                        DBL_MAX, -DBL_MAX, kNan, kInfinity, -kInfinity};

// Every conversion of every far value, and every inquiry of a size, through one object.
std::vector<double> AnswersOf(QVL_ID id, bool spatial) {
  std::vector<double> answers;
  const auto keep = [&](const std::vector<double>& values) {
    answers.insert(answers.end(), values.begin(), values.end());
  };
  std::vector<double> x, y, z;
  // Pairs each of the 11 values with each, 121 points in all; z repeats x.
  for (const double a : kFarValues) {
    for (const double b : kFarValues) {
      x.push_back(a);
      y.push_back(b);
      z.push_back(a);
    }
  }
  const auto count = std::ssize(x);

  for (const int64_t direction : {Q_FROM_PIXELS, Q_TO_PIXELS}) {
    for (const int64_t option : {0, Q_REJECT_BEHIND, Q_REJECT_OUTSIDE}) {
      std::vector<double> toX(count), toY(count), triples;
      QcalTransformCoordinateList(id, direction + option, count, x.data(), y.data(), toX.data(), toY.data());
      keep(toX), keep(toY);
      // x holds runs of 11 equal values, so an offset of 5 makes the angle equal to x for the
      // first six points of a run and the next far value for the other five. The last point, 120,
      // wraps round to x[4].
      for (int64_t i = 0; i < count; ++i)
        triples.insert(triples.end(), {x[i], y[i], x[(i + 5) % count]});
      // Source and destination are the same array, so this also covers converting in place.
      QcalTransformCoordinateList(id, direction + option + Q_POINT_ANGLE_TRIPLES, count, triples.data(),
                                  nullptr, triples.data(), nullptr);
      keep(triples);
      for (int64_t i = 0; i < count; ++i) {
        double angle = 0;
        QcalTransformResultAtPosition(id, direction + option, Q_ANGLE, x[i], y[i], y[i], &angle);
        answers.push_back(angle);
      }
    }
    for (const int64_t resultType :
         {Q_MEASURED_AREA, Q_MEASURED_ALONG_X, Q_MEASURED_ALONG_Y, Q_MEASURED_LENGTH, Q_ANGLE}) {
      for (const int64_t option : {0, Q_Y_SCALE_ONLY}) {
        for (const double value : kFarValues) {
          double result = 0;
          QcalTransformResult(id, direction + option, resultType, value, &result);
          answers.push_back(result);
          // Just below 2^62 in magnitude, doubles are 512 apart, so corner, corner + 7 and corner
          // + 9 become one number when converted to double and the last region loses its size. The
          // additions themselves stay well inside int64_t.
          for (const int64_t corner : {int64_t{0}, int64_t{1} << 40, -(int64_t{1} << 62)}) {
            QcalTransformResultInRegion(id, direction + option, resultType, corner, corner, corner + 7,
                                        corner + 9, value, &result);
            answers.push_back(result);
          }
        }
      }
    }
  }

  const auto convert3d = [&](int64_t from, int64_t to, bool withZ, int64_t mode) {
    std::vector<double> toX(count), toY(count), toZ(count);
    // Pixels have no z, so that side gets a null pointer whatever withZ says; toZ then keeps its
    // zeros, which count as finite.
    QcalTransformCoordinate3dList(id, from, to, count, x.data(), y.data(),
                                  withZ && from != kPixel ? z.data() : nullptr, toX.data(), toY.data(),
                                  withZ && to != kPixel ? toZ.data() : nullptr, mode);
    keep(toX), keep(toY), keep(toZ);
  };
  for (const int64_t mode : {0, Q_REJECT_BEHIND}) {
    convert3d(kPixel, kRelative, false, mode);
    convert3d(kRelative, kPixel, false, mode);
    convert3d(kPixel, kAbsolute, true, mode);
    convert3d(kAbsolute, kPixel, spatial, mode);
    convert3d(kRelative, kAbsolute, true, mode);
    if (spatial) {
      convert3d(kPixel, kCamera, true, mode + Q_UNIT_DIRECTION_VECTOR);
      convert3d(kCamera, kPixel, true, mode + Q_UNIT_DIRECTION_VECTOR);
      convert3d(kCamera, kPixel, true, mode + Q_UNIT_DIRECTION_VECTOR + Q_SKIP_NORMALIZATION);
    }
  }

  std::vector<int64_t> sizes = {Q_UNITS_PER_PIXEL_X, Q_UNITS_PER_PIXEL_Y};
  // Only an object that is its own calibration, as a context is, gets asked for its aspect; an
  // associated image names another owner.
  if (QcalInquire(id, Q_OWNING_CALIBRATION, nullptr) == id)
    sizes.push_back(Q_PIXEL_ASPECT);
  for (const int64_t type : sizes)
    answers.push_back(Inquire(id, type));
  return answers;
}

TEST_P(Unconvertible, FarPointsGiveNumbersOrTheLargestDoubleOnEveryRoadOfEveryModel) {
  for (const int64_t mode : {Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE,
                             Q_PINHOLE_CAMERA, Q_3D_ROBOTICS}) {
    SCOPED_TRACE(mode);
    const Scene scene = SceneFor(mode);
    const SceneContext context = Calibrated(mode, scene);
    const bool spatial = mode == Q_PINHOLE_CAMERA || mode == Q_3D_ROBOTICS;
    const OwnedId image = Photograph(scene, context);
    const OwnedId corrected = NewWorldImage(80, 60);
    Correct(image, corrected);
    EXPECT_THAT(AnswersOf(context, spatial), AreAllFinite());
    EXPECT_THAT(AnswersOf(image, spatial), AreAllFinite());
    // False even for the 3D models, so the corrected image is not asked for camera coordinates.
    EXPECT_THAT(AnswersOf(corrected, false), AreAllFinite());
    EXPECT_TRUE(NoError());
  }
}

TEST_P(Unconvertible, AUniformCalibrationLoadedUnderAnImageTurnedOutOfItsPlaneGivesTheLargestDouble) {
  const OwnedId uniform = NewContext(Q_UNIFORM_TRANSFORMATION);
  QcalUniform(uniform, 0, 0, 0.5, 0.5, 0, Q_DEFAULT);
  const TemporaryDirectory folder;
  std::string path = (folder / "uniform.qca").string();
  QVL_ID id = uniform;
  QcalStreamA(path.data(), Q_DEFAULT, Q_STORE, Q_FILE, Q_DEFAULT, Q_DEFAULT, &id, nullptr);

  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext camera = Calibrated(Q_PINHOLE_CAMERA, scene);
  const OwnedId image = NewImage();
  QcalAssociate(camera, image, Q_DEFAULT);
  // An exact quarter turn about x: the relative plane holds the camera's line of sight.
  const double quarterTurn[] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  // The matrix holds exact zeros. A cosine of pi / 2 computed in double is about 6e-17, which
  // would leave the plane slightly off the line of sight.
  const OwnedId rotation(QbufCreate(Q_ARRAY, 3, 3, 1, 64 + Q_FLOAT));
  QbufWrite(rotation, quarterTurn);
  QcalSetCoordinateSystem(image, Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM,
                          Q_POSE_MATRIX_3X3 + Q_REPLACE_POSE, rotation, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT,
                          Q_DEFAULT);
  // id names the camera, so the file is loaded into that existing context. The image stays
  // associated with it and keeps its turned pose, but the calibration it relies on is now uniform.
  id = camera;
  QcalStreamA(path.data(), Q_DEFAULT, Q_LOAD, Q_FILE, Q_DEFAULT, Q_DEFAULT, &id, nullptr);
  ASSERT_TRUE(NoError());

  EXPECT_THAT(ToWorld(image, {10, 10}), IsUnconvertible());
  EXPECT_EQ(Inquire(image, Q_UNITS_PER_PIXEL_Y), DBL_MAX);
  // The world outside the turned plane cannot go to pixels, which checking says.
  EXPECT_THAT(AnswersOf(image, false), AreAllFinite());
  TakeError();
}

}  // namespace
}  // namespace qvl::test
