// The conversion of the lens distortion into OpenCV's terms that the guide gives, held against the
// library's own viewing rays over a whole 640 x 480 image.

#include "examples/opencv_distortion.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "support/api_test.h"
#include "support/scene_calibration.h"

namespace qvl::test {
namespace {

using OpencvDistortionTest = ApiTest;

constexpr int kWidth = 640, kHeight = 480;
// A wide lens: the first-order rule, k1 = -k and k2 = 3 k^2, leaves 11.9 px at k = 0.35.
constexpr double kFocal = 675;

// OpenCV's factor observed / ideal as a function of |ideal|^2.
using RadialFactor = std::function<double(double)>;

RadialFactor Polynomial(const double coefficients[3]) {
  return
      [=](double r2) { return 1 + r2 * (coefficients[0] + r2 * (coefficients[1] + r2 * coefficients[2])); };
}

RadialFactor Rational(const double coefficients[6]) {
  return [=](double r2) {
    return (1 + r2 * (coefficients[0] + r2 * (coefficients[1] + r2 * coefficients[2]))) /
           (1 + r2 * (coefficients[3] + r2 * (coefficients[4] + r2 * coefficients[5])));
  };
}

// Where OpenCV's model puts the viewing ray of each pixel of a grid over the image, as far as the pixel that
// the ray came from.
double LargestDistance(const SceneContext& camera, const RadialFactor& factor) {
  PointPairs pixels;
  for (double y = -0.5; y <= kHeight - 0.5; y += kHeight / 24.0) {
    for (double x = -0.5; x <= kWidth - 0.5; x += kWidth / 32.0)
      pixels.Add({x, y}, {});
  }
  std::vector<double> worldX(pixels.size()), worldY(pixels.size());
  QcalTransformCoordinateList(camera, Q_FROM_PIXELS, pixels.size(), pixels.pixelX.data(),
                              pixels.pixelY.data(), worldX.data(), worldY.data());
  const Motion toCamera = camera.Pose(Q_ABSOLUTE_COORDINATE_SYSTEM, Q_CAMERA_FRAME_SYSTEM);
  const double f = camera.Inquire(Q_CAMERA_FOCAL_SCALE);
  const Vec2 centre{(kWidth - 1) / 2.0, (kHeight - 1) / 2.0};

  double largest = 0;
  for (int64_t i = 0; i < pixels.size(); ++i) {
    const Vec3 ray = toCamera({worldX[i], worldY[i], 0});
    const double u = ray.x / ray.z, v = ray.y / ray.z, s = factor(u * u + v * v);
    largest = std::max(largest, Distance({centre.x + f * s * u, centre.y + f * s * v}, pixels.Pixel(i)));
  }
  return largest;
}

// The image's farthest corner from its centre, in focal lengths.
double ImageRadius(double f) { return std::hypot(kWidth / 2.0, kHeight / 2.0) / f; }

// A camera of this library calibrated on a tilted view through a lens, and the focal length and the
// distortion that it found.
struct Lens {
  SceneContext camera;
  double f;
  double distortion;
};

Lens CalibrateLens(double focal, double k) {
  const Scene scene({.width = kWidth, .height = kHeight, .focal = focal, .distortion = k, .tiltDegrees = 30});
  SceneContext camera(Q_PINHOLE_CAMERA, scene);
  EXPECT_EQ(camera.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED) << "f = " << focal << ", k = " << k;
  const double f = camera.Inquire(Q_CAMERA_FOCAL_SCALE), distortion = camera.Inquire(Q_CAMERA_DISTORTION);
  EXPECT_NEAR(distortion, k, 1e-6) << "f = " << focal;
  return {std::move(camera), f, distortion};
}

TEST_F(OpencvDistortionTest, ThreeCoefficientsFollowTheLensOverTheImage) {
  // With k below 0 the library's observed radius stops growing at 1 / sqrt(3 |k|), and the ideal radius that
  // OpenCV's polynomial works on has a branch point at 2 / (3 sqrt(3 |k|)): at k = -0.4 that is 0.61, where
  // the image reaches 0.51. Plain least squares, which weighs every radius alike, leaves most there.
  const struct {
    double k;
    double leastSquares;  // pixels that the plain fit may leave
  } cases[] = {{-0.4, 0.25}, {-0.35, 0.15}, {-0.3, 0.1}, {-0.15, 0.1},
               {0.15, 0.1},  {0.3, 0.1},    {0.35, 0.1}, {0.4, 0.1}};
  for (const auto& [k, leastSquares] : cases) {
    const auto [camera, f, distortion] = CalibrateLens(kFocal, k);

    for (const int reweightings : {0, 50}) {
      double coefficients[3];
      const double residual = f * OpencvDistortion(distortion, ImageRadius(f), reweightings, coefficients);
      const double measured = LargestDistance(camera, Polynomial(coefficients));
      EXPECT_LT(residual, reweightings == 0 ? leastSquares : 0.1) << "k = " << k;
      EXPECT_LE(measured, residual + 1e-6) << "k = " << k << ", reweighted " << reweightings << " times";
      EXPECT_GT(measured, 0.5 * residual) << "k = " << k << ", reweighted " << reweightings << " times";
    }
    // The first order alone is far off on such a lens.
    const double firstOrder[3] = {-k, 3 * k * k, 0};
    double coefficients[3];
    EXPECT_GT(LargestDistance(camera, Polynomial(firstOrder)),
              10 * f * OpencvDistortion(distortion, ImageRadius(f), 0, coefficients))
        << "k = " << k;
  }
}

TEST_F(OpencvDistortionTest, SixRationalCoefficientsFollowWhereThreeCannot) {
  // At f = 400 px the image reaches one focal length, where three terms leave more than a pixel. At k = -0.3
  // it comes near the radius where the lens folds (1.05 focal lengths), and even six terms leave a little.
  const struct {
    double focal, k;
    double threeTerms;  // at least what the plain three-term fit leaves, in pixels
    double rational;    // at most what the plain rational fit leaves
  } lenses[] = {{675, -0.4, 0.2, 1e-4},  {675, -0.15, 0, 1e-6}, {675, 0.15, 0, 1e-6},
                {675, 0.4, 0.05, 1e-5},  {400, -0.3, 10, 0.1},  {400, -0.15, 0.3, 1e-4},
                {400, 0.15, 0.05, 1e-5}, {400, 0.35, 1.4, 1e-3}};
  for (const auto& [focal, k, threeTerms, rationalBound] : lenses) {
    const auto [camera, f, distortion] = CalibrateLens(focal, k);

    double polynomial[3], rational[6];
    EXPECT_GT(f * OpencvDistortion(distortion, ImageRadius(f), 0, polynomial), threeTerms) << "f = " << focal;
    for (const int reweightings : {0, 50}) {
      const double residual =
          f * OpencvRationalDistortion(distortion, ImageRadius(f), reweightings, rational);
      EXPECT_LT(residual, rationalBound) << "f = " << focal << ", k = " << k;
      EXPECT_LE(LargestDistance(camera, Rational(rational)), residual + 1e-6)
          << "f = " << focal << ", k = " << k << ", reweighted " << reweightings << " times";
    }
  }
}

TEST_F(OpencvDistortionTest, NoModelFollowsALensThatFoldsInsideTheImage) {
  // With k = -0.35 the observed radius stops growing at 1 / sqrt(3 |k|) = 0.98 focal lengths, inside an
  // image that reaches 1.0 at f = 400 px: two observed radii have one ideal radius, which no fit can give.
  double rational[6];
  EXPECT_EQ(OpencvRationalDistortion(-0.35, ImageRadius(400), 0, rational), HUGE_VAL);
}

}  // namespace
}  // namespace qvl::test
