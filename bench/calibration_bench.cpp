// Fitting the models to points, and converting points through them.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/scene_calibration.h"

#ifdef QVL_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace qvl::test {
namespace {

// Times fitting a calibration model to noisy grid points, and converting a million coordinates
// through a fitted one. Fit and Convert take the mode as an argument, so each serves several
// entries, while FitDenseRobotics accumulates three views before one fit. The OpenCV functions run
// comparable jobs, mostly on data from the same scene, held to one thread. Point lists are built
// ahead of the timing loops. The initializer of kRegistered, at the end, ties names to functions
// and runs before main.
constexpr int64_t kConvertedPoints = 1'000'000;

// 15 rows of 20 points give the 300 in the FitCamera300 names.
const Scene kScene({.distortion = 0.15, .tiltDegrees = 30, .grid = {15, 20, 12, 12}});

PointPairs MeasuredPoints() { return kScene.GridPoints().WithNoise(0.1); }

// All over the image.
std::vector<Vec2> RandomPoints(int64_t direction) {
  RandomSource random(1);
  std::vector<Vec2> points(kConvertedPoints);
  for (Vec2& point : points) {
    const Vec2 pixel{random.Uniform(0, kScene.width()), random.Uniform(0, kScene.height())};
    // For the way to pixels, the drawn pixel is carried to the world first. The points to convert
    // are then ones that the camera sees, not arbitrary places on the plane.
    point = direction == Q_FROM_PIXELS ? pixel : kScene.Unproject(pixel);
  }
  return points;
}

void Fit(benchmark::State& state, int64_t mode, const Scene& scene) {
  const PointPairs pairs = scene.GridPoints().WithNoise(0.1);
  const SceneContext context(mode, scene);
  for (auto _ : state)
    if (context.Calibrate(pairs) != Q_STATUS_CALIBRATED)
      state.SkipWithError("not calibrated");
}

void Convert(benchmark::State& state, int64_t mode, int64_t direction) {
  const SceneContext context(mode, kScene);
  context.Calibrate(MeasuredPoints());
  const std::vector<Vec2> source = RandomPoints(direction);
  std::vector<Vec2> destination(source.size());
  // x and y alternate in one array, hence Q_POINT_PAIRS and the null second pointers. This relies
  // on Vec2 being two adjacent doubles, as AsMatrix does too.
  for (auto _ : state)
    QcalTransformCoordinateList(context, direction + Q_POINT_PAIRS, kConvertedPoints, &source[0].x, nullptr,
                                &destination[0].x, nullptr);
}

// 200 x 200 points make the 40000 in the names. At a spacing of 1.2 they span about 240 units,
// like the 20 columns of 12 in kScene.
Scene DenseScene(double tilt, double tiltAxis = 25) {
  return Scene(
      {.distortion = 0.15, .tiltDegrees = tilt, .tiltAxisDegrees = tiltAxis, .grid = {200, 200, 1.2, 1.2}});
}

// Three views, the camera being the tool.
void FitDenseRobotics(benchmark::State& state) {
  // Tilts about clearly different axes: a camera mounted on a tool can't be fully located from
  // rotations about a single axis.
  const Scene views[] = {DenseScene(25, 0), DenseScene(35, 100), DenseScene(30, 220)};
  std::vector<PointPairs> pairs;
  for (const Scene& view : views)
    pairs.push_back(view.GridPoints().WithNoise(0.1));
  const SceneContext context(Q_3D_ROBOTICS, views[0]);
  for (auto _ : state) {
    for (size_t i = 0; i < pairs.size(); ++i) {
      // The pose belongs to the points accumulated next, so it has to be set before Calibrate in
      // each round.
      context.SetPose(Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM, views[i].cameraToWorld());
      context.Calibrate(pairs[i], Q_ACCUMULATE);
    }
    if (context.CompleteAccumulation() != Q_STATUS_CALIBRATED)
      state.SkipWithError("not calibrated");
  }
}

// Arguments are taken and stored by value, so a temporary such as DenseScene(30) is still there
// when the benchmark runs, long after registration.
template <typename Function, typename... Arguments>
void Register(const char* name, Function function, Arguments... arguments) {
  benchmark::RegisterBenchmark(name, function, arguments...)->Unit(benchmark::kMillisecond);
}

#ifdef QVL_HAVE_OPENCV

cv::Matx33d CameraMatrix(double focal) {
  return {focal, 0, kScene.principalPoint().x, 0, focal, kScene.principalPoint().y, 0, 0, 1};
}

// Only the first term of the inverse lens polynomial, since OpenCV's runs the other way: a
// distortion of 0.15 becomes k1 = -0.15.
const cv::Vec4d kDistortion(-kScene.setup().distortion, 0, 0, 0);

// The matrix header only borrows the vector's memory, which ends with this call, so the clone is
// what makes the result last. The list must hold kConvertedPoints entries.
cv::Mat AsMatrix(std::vector<Vec2> points) {
  return cv::Mat(kConvertedPoints, 1, CV_64FC2, points.data()).clone();
}

// The same eight unknowns as ours.
void FitWithOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  const PointPairs pairs = MeasuredPoints();
  std::vector<std::vector<cv::Point3f>> world(1);
  std::vector<std::vector<cv::Point2f>> pixels(1);
  for (int64_t i = 0; i < pairs.size(); ++i) {
    world[0].push_back(cv::Point3d(pairs.worldX[i], pairs.worldY[i], 0));
    pixels[0].push_back(cv::Point2d(pairs.pixelX[i], pairs.pixelY[i]));
  }
  // What stays free is one focal length, k1 and the six numbers of the pose: 1 + 1 + 6 = 8.
  constexpr int kFlags = cv::CALIB_FIX_PRINCIPAL_POINT | cv::CALIB_FIX_ASPECT_RATIO |
                         cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3;
  for (auto _ : state) {
    // Without an intrinsic guess flag, OpenCV takes just the ratio of the two focal lengths from
    // this matrix, here 1, so 1000 is no starting value. It is rebuilt each time because the fit
    // writes its result there.
    cv::Mat camera(CameraMatrix(1000)), distortion, rotations, translations;
    cv::calibrateCamera(world, pixels, {kScene.width(), kScene.height()}, camera, distortion, rotations,
                        translations, kFlags);
  }
}

void UndistortWithOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat source = AsMatrix(RandomPoints(Q_FROM_PIXELS));
  cv::Mat destination = source.clone();
  for (auto _ : state)
    cv::undistortPoints(source, destination, CameraMatrix(kScene.setup().focal), kDistortion);
}

void ProjectWithOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  std::vector<cv::Point3d> source;
  for (const Vec2 point : RandomPoints(Q_TO_PIXELS))
    source.emplace_back(point.x, point.y, 0);
  const Motion& pose = kScene.worldToCamera();
  const cv::Vec3d translation(pose.translation.x, pose.translation.y, pose.translation.z);
  cv::Vec3d rotation;
  // projectPoints takes the rotation as a vector, not as a 3 x 3 matrix.
  cv::Rodrigues(cv::Matx33d(pose.rotation.data()), rotation);
  std::vector<cv::Point2d> destination(source.size());
  for (auto _ : state)
    cv::projectPoints(source, rotation, translation, CameraMatrix(kScene.setup().focal), kDistortion,
                      destination);
}

void PerspectiveWithOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat source = AsMatrix(RandomPoints(Q_FROM_PIXELS));
  cv::Mat destination = source.clone();
  const cv::Matx33d homography(0.3, 0.02, -90, 0.01, 0.35, -100, 1e-4, -2e-4, 1);
  for (auto _ : state)
    cv::perspectiveTransform(source, destination, homography);
}

#endif

// Has to stay below kScene: within one source file such globals are initialized in order of
// definition, and the entries copy the scene.
const bool kRegistered = [] {
  Register("FitCamera300/qvl", Fit, Q_PINHOLE_CAMERA, kScene);
  Register("PixelToWorld/qvl", Convert, Q_PINHOLE_CAMERA, Q_FROM_PIXELS);
  Register("WorldToPixel/qvl", Convert, Q_PINHOLE_CAMERA, Q_TO_PIXELS);
  Register("PerspectivePoints/qvl", Convert, Q_PLANAR_PERSPECTIVE, Q_FROM_PIXELS);
  Register("InterpolatedPoints/qvl", Convert, Q_LINEAR_INTERPOLATION, Q_FROM_PIXELS);
  Register("UniformPoints/qvl", Convert, Q_UNIFORM_TRANSFORMATION, Q_FROM_PIXELS);
  Register("FitUniform40000/qvl", Fit, Q_UNIFORM_TRANSFORMATION, DenseScene(0));
  Register("FitInterpolation40000/qvl", Fit, Q_LINEAR_INTERPOLATION, DenseScene(30));
  Register("FitPerspective40000/qvl", Fit, Q_PLANAR_PERSPECTIVE, DenseScene(30));
  Register("FitCamera40000/qvl", Fit, Q_PINHOLE_CAMERA, DenseScene(30));
  Register("FitRobotics3x40000/qvl", FitDenseRobotics);
#ifdef QVL_HAVE_OPENCV
  Register("FitCamera300/opencv", FitWithOpenCv);
  Register("PixelToWorld/opencv", UndistortWithOpenCv);
  Register("WorldToPixel/opencv", ProjectWithOpenCv);
  Register("PerspectivePoints/opencv", PerspectiveWithOpenCv);
#endif
  return true;
}();

}  // namespace
}  // namespace qvl::test
