#include <gmock/gmock.h>
#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "models/camera/camera_fit.h"
#include "models/camera/camera_problem.h"
#include "models/camera/euler_rotation.h"
#include "models/camera/hand_eye_closed_form.h"
#include "models/camera/hand_eye_problem.h"
#include "models/camera/lens.h"
#include "models/camera/map_row.h"
#include "models/camera/robust_search.h"
#include "models/homography.h"
#include "models/point_vectors.h"
#include "models/robot_cell.h"
#include "numeric/angle.h"
#include "numeric/rotation.h"
#include "numeric/row_pointer_matrix.h"

namespace qvl::cal {
namespace {

RigidPose ToPose(const test::Motion& motion) {
  return {motion.rotation, {motion.translation.x, motion.translation.y, motion.translation.z}};
}

// The homography by the plain route: the world centred on the middle of its box, nothing else.
Matrix3x3 PlainHomography(std::span<const Point2d> world, std::span<const Point2d> pixels) {
  double low[2] = {world[0].x, world[0].y}, high[2] = {world[0].x, world[0].y};
  for (const Point2d p : world) {
    low[0] = std::min(low[0], p.x), low[1] = std::min(low[1], p.y);
    high[0] = std::max(high[0], p.x), high[1] = std::max(high[1], p.y);
  }
  const double cx = (low[0] + high[0]) / 2, cy = (low[1] + high[1]) / 2;
  RowPointerMatrix a(2 * std::ssize(world), 8);
  std::vector<double> b, x(8);
  for (int64_t i = 0; i < std::ssize(world); ++i) {
    const double X = world[i].x - cx, Y = world[i].y - cy, u = pixels[i].x, v = pixels[i].y;
    SetMatrixRow(a, std::array{X, Y, 1.0, 0.0, 0.0, 0.0, -X * u, -Y * u}, 2 * i);
    SetMatrixRow(a, std::array{0.0, 0.0, 0.0, X, Y, 1.0, -X * v, -Y * v}, 2 * i + 1);
    b.insert(b.end(), {u, v});
  }
  EXPECT_EQ(SolveBySvd(a, b, x), NumericStatus::Done);
  const double k = 1 / (1 - (cx * x[6] + cy * x[7]));
  return {k * x[0], k * x[1], k * (x[2] - (cx * x[0] + cy * x[1])),
          k * x[3], k * x[4], k * (x[5] - (cy * x[4] + cx * x[3])),
          k * x[6], k * x[7], 1};
}

CalibrationPointRecord RecordOf(const test::Scene& scene) {
  const test::PointPairs pairs = scene.GridPoints();
  CalibrationPointRecord record;
  StorePointList(record, pairs.size(), pairs.pixelX.data(), pairs.pixelY.data(), pairs.worldX.data(),
                 pairs.worldY.data(), nullptr);
  record.imageSizeX = scene.width();
  record.imageSizeY = scene.height();
  return record;
}

// Every parameter must be non-zero: its size sets that of its step.
template <typename Problem>
void ExpectJacobianOfResiduals(Problem& problem, std::vector<double> parameters) {
  CTable1D<double> ahead, behind;
  problem.Residuals(parameters, ahead);
  CDenseMatrix jacobian(ahead.count(), std::ssize(parameters));
  ASSERT_TRUE(problem.Jacobian(parameters, jacobian, {}));
  for (size_t column = 0; column < parameters.size(); ++column) {
    const double value = parameters[column], step = 1e-5 * value;
    parameters[column] = value + step;
    problem.Residuals(parameters, ahead);
    parameters[column] = value - step;
    problem.Residuals(parameters, behind);
    parameters[column] = value;
    double largest = 0, largestError = 0;
    for (int64_t row = 0; row < ahead.count(); ++row) {
      largest = std::max(largest, std::abs(jacobian[row][column]));
      largestError =
          std::max(largestError, std::abs(jacobian[row][column] - (ahead[row] - behind[row]) / (2 * step)));
    }
    EXPECT_LT(largestError, 1e-6 * largest) << "parameter " << column;
  }
}

TEST(CameraProblem, JacobianAgreesWithFiniteDifferences) {
  const FitPoint points[] = {
      {{1, 2}, {0.3, -0.8, 0.1}}, {{-3, 0.5}, {-0.9, 0.2, -0.4}}, {{2, -2}, {0.5, 0.6, 0}}};
  CCameraLeastSquaresProblem problem(points);
  ExpectJacobianOfResiduals(problem, {0.4, -0.7, 2.1, 0.2, -0.3, 4, 15, 0.002});
}

// The angles are kept in radians; the plain route sends them through degrees and back on the way out, which
// moves each by at most an ulp (measured over a million angles), and each element of the rotation by a few.
TEST(CameraProblem, GivesBackItsPoseToWithinTheRoundingOfTheRouteThroughDegrees) {
  const FitPoint points[] = {{{1, 2}, {0.3, -0.8, 4}}};
  const std::pair<test::Vec3, double> turns[] = {
      {{1, 0, 0}, -1e-9}, {{0.3, -1, 2}, 25}, {{1, 1, -0.5}, 170}, {{0, 0, 1}, 359.9}};
  for (const auto& [axis, degrees] : turns) {
    const RigidPose pose = ToPose(test::Motion::Shift({1, -2, 30}) * test::Motion::Turn(axis, degrees));
    CCameraLeastSquaresProblem problem(points);
    problem.SetPoseParameters({pose, 1500, 0.1});
    CEulerAnglesZYX euler;
    euler.EulerAnglesFromMatrix(pose.rotation);
    const Point3d angles = kRadiansPerDegree * euler.WrapEulerAnglesDegrees();
    const auto throughDegrees = [](double radians) { return DegreesToRadians(RadiansToDegrees(radians)); };
    const EulerRotation plain(throughDegrees(angles.x), throughDegrees(angles.y), throughDegrees(angles.z));
    EXPECT_THAT(
        problem.GetPoseParameters().worldToCamera.rotation,
        testing::Pointwise(testing::DoubleNear(4 * std::numeric_limits<double>::epsilon()), plain.matrix))
        << degrees;
  }
}

// Tool and camera poses that disagree can ask for a mirror image, which is no placement of the base.
TEST(HandEyeClosedForm, NeverPlacesTheBaseByAMirrorImage) {
  for (const uint64_t seed : {9, 21, 67, 70, 87}) {
    test::RandomSource random(seed);
    const auto randomPose = [&random] {
      const test::Vec3 shift{random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)};
      const test::Vec3 axis{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
      return ToPose(test::Motion::Shift(shift) * test::Motion::Turn(axis, random.Uniform(10, 60)));
    };
    std::vector<CalibrationPointRecord> records(4);
    for (CalibrationPointRecord& record : records) {
      record.coordinateSystems.SetPose(CoordinateSystemValue::Tool, randomPose());
      record.coordinateSystems.SetPose(CoordinateSystemValue::Camera, randomPose());
    }
    if (const std::optional<RigidPose> base = SolveHandEyeClosedForm(records)) {
      EXPECT_NEAR(Determinant3x3(base->rotation), 1, 1e-9) << seed;
    }
  }
}

std::vector<CalibrationPointRecord> HandEyeRecords() {
  const test::RobotCell cell;
  std::vector<CalibrationPointRecord> records;
  for (const test::Scene& view : cell.views) {
    CoordinateSystemBlock& systems = records.emplace_back(RecordOf(view)).coordinateSystems;
    systems.SetPose(CoordinateSystemValue::Camera, ToPose(view.cameraToWorld()));
    systems.SetPose(CoordinateSystemValue::Tool, ToPose(cell.baseToGrid * cell.ToolInBase(view)));
  }
  return records;
}

// On this cell the central differences come within 4e-9 of each column's largest element (the distortion's
// column is the worst); the bound leaves room for their own truncation and rounding.
void ExpectHandEyeJacobianOfResiduals(std::span<CalibrationPointRecord> records) {
  CameraParameterRecord intrinsics{
      .focalScale = 1500, .nominalAspectRatio = 1.1, .nominalPrincipalPoint = {600, 500}};
  CRoboticsLeastSquaresProblem problem(records, intrinsics);
  ExpectJacobianOfResiduals(problem,
                            {0.1, -0.15, 0.3, 20, -30, 40, -0.12, 0.08, 0.5, 15, 25, -35, 1450, 7e-8});
}

TEST(HandEyeProblem, JacobianAgreesWithFiniteDifferences) {
  std::vector<CalibrationPointRecord> records = HandEyeRecords();
  ExpectHandEyeJacobianOfResiduals(records);
}

// Emptying a record only marks it: its rows follow its point count, as its residuals do, not its old points.
TEST(HandEyeProblem, JacobianLeavesOutTheOldPointsOfAnEmptiedRecord) {
  std::vector<CalibrationPointRecord> records = HandEyeRecords();
  records.insert(records.begin(), records.back());
  StorePointList(records.front(), {}, {});
  ASSERT_EQ(records.front().pointCount, 0);
  ASSERT_GT(records.front().pixelPoints.count(), 0);
  ExpectHandEyeJacobianOfResiduals(records);
}

TEST(CameraFit, ADisplacementKeepsTheCentreOfTheCalibrationImage) {
  const test::Scene scene({.distortion = 0.1, .tiltDegrees = 30});
  CameraParameterRecord intrinsics;
  CoordinateSystemBlock systems;
  CalibrationPointRecord record = RecordOf(scene);
  ASSERT_EQ(FitCameraModel(RunOperation::FullCalibration, {}, record, intrinsics, systems),
            CalibrationStatus::Calibrated);
  EXPECT_EQ(intrinsics.PrincipalPointInForce(), (Point2d{639.5, 511.5}));

  record.imageSizeX = 1000;
  ASSERT_EQ(FitCameraModel(RunOperation::DisplaceCamera, {}, record, intrinsics, systems),
            CalibrationStatus::Calibrated);
  EXPECT_LT(Length(systems.Pose(CoordinateSystemValue::Camera).translation -
                   ToPose(scene.cameraToWorld()).translation),
            1e-6);
}

TEST(Lens, DistortionIsUndoneByUndistortionUpToTheFold) {
  for (const double k : {-0.5, -0.15, -1e-9, -1e-20, 0.0, 1e-20, 1e-9, 0.15, 3.0, 500.0}) {
    for (double radius = 1e-4; radius < 100; radius *= 1.3) {
      const Point2d ideal{0.6 * radius, -0.8 * radius};
      const double c = k * radius * radius;
      if (c <= kFoldDistortion)
        EXPECT_NEAR(Length(DistortPoint(k, ideal)), std::sqrt(-1 / (3 * k)), 1e-12);
      else
        EXPECT_LT(Length(UndistortPoint(k, DistortPoint(k, ideal)) - ideal), 1e-12 * radius)
            << k << " " << radius;
      if (std::abs(c) > 1e-3) {
        EXPECT_NEAR(SolveDistortion(c), SolveDistortionInClosedForm(c), 1e-13) << c;
      }
    }
  }
}

// The distortion as Cardano's formula gives it for rd + k rd^3 = ru, written out plainly in extended
// precision: rd / ru, and a bound on the rounding of the formula itself, which cancels for small and for
// large lens terms.
struct CardanoScale {
  long double scale = 1;
  long double rounding = 0;
};

long double RealCubeRoot(long double v) {
  return v > 0 ? std::pow(v, 1.0L / 3) : v == 0 ? 0 : -std::pow(-v, 1.0L / 3);
}

CardanoScale CardanoDistortion(double k, Point2d ideal) {
  if ((std::abs(ideal.x) < 1e-5 && std::abs(ideal.y) < 1e-5) || k == 0)
    return {};
  const long double ru = std::hypot(static_cast<long double>(ideal.x), static_cast<long double>(ideal.y));
  const long double p = (1 / static_cast<long double>(k)) / 3, q = (1 / static_cast<long double>(k)) * ru / 2;
  const long double discriminant = p * p * p + q * q, w = std::sqrt(std::abs(discriminant));
  const long double epsilon = 4 * std::numeric_limits<long double>::epsilon();
  if (discriminant >= 0) {
    const long double a = RealCubeRoot(q - w), b = RealCubeRoot(w + q);
    if (a + b >= 0) {
      const long double size = std::abs(q) + w;
      return {(a + b) / ru, epsilon *
                                (std::abs(a) * size / std::abs(q - w) + std::abs(b) * size / (w + q) +
                                 std::abs(a) + std::abs(b)) /
                                ru};
    }
    const long double fold = std::sqrt(std::abs(-1 / (3 * static_cast<long double>(k))));
    return {fold / ru, epsilon * fold / ru};
  }
  const long double m = RealCubeRoot(std::hypot(q, w)), theta = std::atan2(w, q) / 3;
  return {(std::sin(theta) * m * std::sqrt(3.0L) - std::cos(theta) * m) / ru, 2 * epsilon * m / ru};
}

// How far the lens's solution may be from the root s, relative to it: its steps end at a residual of 1e-14,
// and a residual r leaves s within r / (1 + 3 c s^2) of the root; the rounding of c moves the root by
// c ds/dc times a few ulp. Below |c| = 1e-12 the point stays where it is, within |c| of the root.
double DistortionBound(double k, Point2d ideal, const CardanoScale& reference) {
  const double c = k * SquaredLength(ideal), s = static_cast<double>(reference.scale);
  constexpr double kUlp = std::numeric_limits<double>::epsilon();
  const double slope = std::abs(1 + 3 * c * s * s);
  return (1.1e-14 / s + 4 * kUlp * std::abs(c) * s * s) / slope + 4 * kUlp +
         (std::abs(c) < kNegligibleDistortion ? std::abs(c) : 0) +
         static_cast<double>(reference.rounding / reference.scale);
}

TEST(Lens, DistortsAsCardanosFormulaDoesWithinItsBound) {
  std::vector<std::pair<double, double>> cases;  // k and the ideal radius
  for (const double k : {-0.5, -0.15, -1e-9, -1e-20, 0.0, 1e-20, 1e-9, 0.15, 3.0, 500.0})
    for (double radius = 1e-7; radius < 1e4; radius *= 1.02)
      cases.emplace_back(k, radius);
  // Each side of where the point is left alone, of the range of the steps, and of the fold.
  for (const double c : {1e-12, -1e-12, -0.14, 100.0, kFoldDistortion})
    for (const double nearby : {1 - 1e-3, 1 - 1e-9, 1 + 1e-9, 1 + 1e-3})
      cases.emplace_back(c * nearby / 0.64, 0.8);
  for (const auto& [k, radius] : cases) {
    const Point2d ideal{0.6 * radius, -0.8 * radius};
    const CardanoScale reference = CardanoDistortion(k, ideal);
    const Point2d expected = static_cast<double>(reference.scale) * ideal;
    EXPECT_LE(Length(DistortPoint(k, ideal) - expected),
              DistortionBound(k, ideal, reference) * Length(expected))
        << "k " << k << ", radius " << radius;
  }
}

// The kernels keep the principal point in the pixels of the image at hand and the reciprocal of each focal
// length; the plain formulas add the image offset and take the y focal length's reciprocal from the x one's.
// Both agree to 8 ulp of the depth on the plane (1.2 measured) and of the focal length in pixels (0.9).
TEST(CameraKernels, AgreeWithThePlainFormulas) {
  using Extended = long double;
  const test::Scene scene({.distortion = 0.15, .tiltDegrees = 30, .rollDegrees = 20});
  const RigidPose cameraToWorld = ToPose(scene.cameraToWorld());
  const RigidPose worldToCamera = InvertedPoseCopy(cameraToWorld);
  constexpr double kFocal = 1500, kAspect = 1.1, kDistortion = 0.15;
  constexpr Point2d kCentre{640.3, 511.7}, kOffset{37, -12};
  const CameraIntrinsics intrinsics{{kFocal, kFocal * kAspect}, kCentre - kOffset, kDistortion};
  const PixelToWorldKernel toWorld(intrinsics, cameraToWorld);
  const WorldToPixelKernel toPixels(intrinsics, worldToCamera);
  const auto& [r, t] = cameraToWorld;
  const auto& [q, u] = worldToCamera;
  constexpr double kUlp = std::numeric_limits<double>::epsilon();
  for (double px = 0; px <= 1280; px += 64) {
    for (double py = 0; py <= 1024; py += 64) {
      const Extended inverseFocalX = 1 / Extended{kFocal}, inverseFocalY = inverseFocalX / kAspect;
      const Extended xn = (px + kOffset.x - kCentre.x) * inverseFocalX,
                     yn = (py + kOffset.y - kCentre.y) * inverseFocalY;
      const Extended lens = (xn * xn + yn * yn) * kDistortion + 1, xu = lens * xn, yu = lens * yn;
      const Extended lambda = -t.z / (r[6] * xu + r[7] * yu + r[8]);
      const Extended worldX = r[0] * lambda * xu + r[1] * lambda * yu + r[2] * lambda + t.x;
      const Extended worldY = r[3] * lambda * xu + r[4] * lambda * yu + r[5] * lambda + t.y;
      const std::optional<Point2d> world = toWorld.PixelToWorldPoint({px, py});
      ASSERT_TRUE(world);
      EXPECT_LE(std::hypot(world->x - worldX, world->y - worldY), 8 * kUlp * lambda) << px << ", " << py;

      const Extended cx = q[0] * world->x + q[1] * world->y + u.x,
                     cy = q[3] * world->x + q[4] * world->y + u.y;
      const Extended cz = q[6] * world->x + q[7] * world->y + u.z;
      const Point2d ideal{static_cast<double>(cx / cz), static_cast<double>(cy / cz)};
      const Extended s = CardanoDistortion(kDistortion, ideal).scale;
      const Extended pixelX = s * (cx / cz) * kFocal + kCentre.x - kOffset.x;
      const Extended pixelY = s * (cy / cz) * (kFocal * Extended{kAspect}) + kCentre.y - kOffset.y;
      const std::optional<Point2d> pixel = toPixels.WorldToPixelPoint(*world);
      ASSERT_TRUE(pixel);
      EXPECT_LE(std::hypot(pixel->x - pixelX, pixel->y - pixelY), 8 * kUlp * kFocal) << px << ", " << py;
    }
  }
}

template <typename Element>
void ExpectRowOfSinglePoints(double distortion, double scale) {
  // The row starts behind the camera and crosses the whole field of view.
  const CameraMapRow row{
      .start = {-300, 4, -20},
      .step = {0.9, 0.01, 0.4},
      .width = 1001,
      .intrinsics = {{1500 * scale, 1480 * scale}, {640 * scale, 512 * scale}, distortion}};
  const WorldToPixelKernel kernel(row.intrinsics,
                                  {{row.step.x, 0, 0, row.step.y, 0, 0, row.step.z, 0, 0}, row.start});
  constexpr Element kMarker = std::numeric_limits<Element>::max();
  std::vector<Element> x(row.width), y(row.width);
  FillCameraMapRow(row, x.data(), y.data());
  for (int64_t i = 0; i < row.width; ++i) {
    const std::optional<Point2d> position = kernel.WorldToPixelPointInFront({static_cast<double>(i), 0});
    const bool fits = position && std::max(std::abs(position->x), std::abs(position->y)) < kMarker;
    ASSERT_NEAR(x[i], fits ? position->x : kMarker, fits ? 1.05 : 0) << i;
    ASSERT_NEAR(y[i], fits ? position->y : kMarker, fits ? 1.05 : 0) << i;
  }
}

TEST(CameraMaps, ARowHoldsWhatSinglePointsGive) {
  for (const double distortion : {-0.3, 0.0, 0.15, 2.0}) {
    ExpectRowOfSinglePoints<int32_t>(distortion, 1024);
    ExpectRowOfSinglePoints<int16_t>(distortion, 32);
  }
}

// Positions of up to 2^30 map units, so that an error of 1e-9 in the distortion shows.
TEST(CameraMaps, ARowHoldsWhatCardanosFormulaGivesOnEveryInstructionSet) {
  constexpr double kFocal = 1 << 27, kCentreX = 1000 * 1024.0, kCentreY = 800 * 1024.0;
  constexpr double kStep = 1.0 / 256;
  const CameraMapRow row{.start = {-8, 0.3, 1}, .step = {kStep, 0, 0}, .width = 16 * 256};
  std::vector<int32_t> x(row.width), y(row.width);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const double k : {-0.3, -1e-13, 0.0, 1e-13, 0.15, 2.0, 40.0}) {
      CameraMapRow lens = row;
      lens.intrinsics = {{kFocal, kFocal}, {kCentreX, kCentreY}, k};
      FillCameraMapRow(lens, x.data(), y.data());
      for (int64_t i = 0; i < row.width; ++i) {
        const Point2d ideal{-8 + static_cast<double>(i) * kStep, 0.3};
        const CardanoScale reference = CardanoDistortion(k, ideal);
        const double bound = DistortionBound(k, ideal, reference);
        const auto expectTruncated = [&](int32_t stored, double coordinate, double centre) {
          const long double position = kFocal * coordinate * reference.scale + centre;
          const long double slack =
              std::abs(position - centre) * bound + 8 * DBL_EPSILON * std::abs(position);
          const long double truncated = std::trunc(position);
          const bool nearAnInteger = position - truncated <= slack || truncated + 1 - position <= slack;
          const std::string where = hwy::TargetName(target) + std::string(", k ") + std::to_string(k) +
                                    ", column " + std::to_string(i);
          if (nearAnInteger)
            EXPECT_LE(std::abs(stored - position), 1 + slack) << where;
          else
            EXPECT_EQ(stored, truncated) << where;
        };
        expectTruncated(x[i], ideal.x, kCentreX);
        expectTruncated(y[i], ideal.y, kCentreY);
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// Within 1e-5 of the axis in both coordinates the lens moves no point. Here every ideal position is a whole
// number of map units, which a lens term of either sign would move below or above.
TEST(CameraMaps, LeaveThePointsNearTheAxisWhereTheyAreOnEveryInstructionSet) {
  constexpr double kFocal = 1 << 27, kCentre = 1 << 20, kStep = 1.0 / (1 << 20);
  const CameraMapRow row{.start = {-8 * kStep, 2 * kStep, 1}, .step = {kStep, 0, 0}, .width = 17};
  std::vector<int32_t> x(row.width), y(row.width);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const double k : {-0.3, 0.15, 40.0}) {
      CameraMapRow lens = row;
      lens.intrinsics = {{kFocal, kFocal}, {kCentre, kCentre}, k};
      FillCameraMapRow(lens, x.data(), y.data());
      for (int64_t i = 0; i < row.width; ++i) {
        EXPECT_EQ(x[i], kCentre + static_cast<double>(i - 8) * kStep * kFocal)
            << hwy::TargetName(target) << ", k " << k << ", column " << i;
        EXPECT_EQ(y[i], kCentre + 2 * kStep * kFocal);
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// Each element's own tests, as a row states them: every operand below is exact, so these are the bits that
// any instruction set gives.
struct ElementTests {
  bool seen;
  bool onAxis;
};

ElementTests TestElement(const CameraMapRow& row, int64_t column) {
  const double i = static_cast<double>(column);
  const Point3d c{row.start.x + i * row.step.x, row.start.y + i * row.step.y, row.start.z + i * row.step.z};
  const double depthSquared = c.z * c.z;
  const double lengthSquared = c.x * c.x + c.y * c.y + depthSquared;
  const double inverseZ = 1 / c.z;
  return {.seen = !(depthSquared < lengthSquared * row.grazingSineSquared) && c.z > 0,
          .onAxis = std::abs(c.x * inverseZ) < kNearAxis && std::abs(c.y * inverseZ) < kNearAxis};
}

// Rows whose blocks lie wholly in view beside blocks that hold the grazing limit, the camera plane or the
// axis: every element is seen, or not, and left on the axis, or not, as its own tests say.
TEST(CameraMaps, SeeAndLeaveOnTheAxisWhatEachElementsTestsSayOnEveryInstructionSet) {
  constexpr int64_t kWidth = 3000, kGrazingRows = 1000, kAxisRows = 200;
  constexpr int32_t kMarker = std::numeric_limits<int32_t>::max();
  // Across the grazing limit, |X| = 114.6 Z, and the camera plane, some rows at a slant.
  const auto grazingRow = [](int64_t j) {
    return CameraMapRow{.start = {-1, std::ldexp(static_cast<double>(j % 7 - 3), -9),
                                  std::ldexp(static_cast<double>(j - 200), -16)},
                        .step = {std::ldexp(1, -11), 0, std::ldexp(static_cast<double>(j % 3 - 1), -20)},
                        .width = kWidth,
                        .intrinsics = {{1 << 18, 1 << 18}, {1 << 28, 1 << 28}, 0}};
  };
  // At depth 1 through the axis, where every ideal position is a whole number of map units, which a lens
  // term would move below on one side of the axis or the other.
  const auto axisRow = [](int64_t j) {
    const int64_t fromMiddle = j - kAxisRows / 2;
    return CameraMapRow{.start = {-std::ldexp(1, -13), std::ldexp(static_cast<double>(fromMiddle), -23), 1},
                        .step = {std::ldexp(1, -24), 0, 0},
                        .width = kWidth,
                        .intrinsics = {{1 << 24, 1 << 24}, {1 << 20, 1 << 20}, 0}};
  };
  std::vector<int32_t> x(kWidth), y(kWidth);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const double k : {0.15, -0.3, 0.0}) {
      const auto where = [&](int64_t j, int64_t i) {
        return hwy::TargetName(target) + std::string(", k ") + std::to_string(k) + ", row " +
               std::to_string(j) + ", column " + std::to_string(i);
      };
      for (int64_t j = 0; j < kGrazingRows; ++j) {
        CameraMapRow row = grazingRow(j);
        row.intrinsics.distortion = k;
        FillCameraMapRow(row, x.data(), y.data());
        for (int64_t i = 0; i < kWidth; ++i) {
          const bool seen = TestElement(row, i).seen;
          ASSERT_EQ(x[i] != kMarker, seen) << where(j, i);
          ASSERT_EQ(y[i] != kMarker, seen) << where(j, i);
        }
      }
      for (int64_t j = 0; j < kAxisRows; ++j) {
        CameraMapRow row = axisRow(j);
        row.intrinsics.distortion = k;
        FillCameraMapRow(row, x.data(), y.data());
        for (int64_t i = 0; i < kWidth; ++i) {
          if (!TestElement(row, i).onAxis)
            continue;
          const double i0 = static_cast<double>(i);
          ASSERT_EQ(x[i], (row.start.x + i0 * row.step.x) * (1 << 24) + (1 << 20)) << where(j, i);
          ASSERT_EQ(y[i], row.start.y * (1 << 24) + (1 << 20)) << where(j, i);
        }
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// The vector road of point lists repeats the single-point kernel's steps, so it shares its bound.
TEST(CameraPoints, AListGivesTheBitsOfSinglePointsOnEveryInstructionSet) {
  // World point (i, 0) is seen at (-8 + i / 256, 0.3, 1): lens terms from beyond the fold to far outside.
  const RigidPose worldToCamera{{1.0 / 256, 0, 0, 0, 0, 0, 0, 0, 0}, {-8, 0.3, 1}};
  std::vector<double> world;
  for (int i = 0; i < 4096; ++i)
    world.insert(world.end(), {static_cast<double>(i), 0});
  std::vector<double> pixels(world.size());
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const double k : {-0.3, -1e-13, 0.15, 2.0, 40.0}) {
      const CameraIntrinsics intrinsics{{1500, 1480}, {640, 512}, k};
      const WorldToPixelKernel kernel(intrinsics, worldToCamera);
      const PointListJob job{.count = std::ssize(world) / 2,
                             .sourceStride = 2,
                             .destinationStride = 2,
                             .sourceX = world.data(),
                             .sourceY = world.data() + 1,
                             .destinationX = pixels.data(),
                             .destinationY = pixels.data() + 1};
      ASSERT_EQ(ProjectCameraList(job, intrinsics, worldToCamera, true), 0);
      for (int64_t i = 0; i < job.count; ++i) {
        const std::optional<Point2d> single = kernel.WorldToPixelPointInFront({world[2 * i], 0});
        ASSERT_EQ(std::bit_cast<uint64_t>(pixels[2 * i]), std::bit_cast<uint64_t>(single->x))
            << hwy::TargetName(target) << ", k " << k << ", point " << i;
        ASSERT_EQ(std::bit_cast<uint64_t>(pixels[2 * i + 1]), std::bit_cast<uint64_t>(single->y));
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// Points whose answers overflow, beside far, infinite and NaN ones: an odd number of x, y pairs, so that a
// vector of copies takes the last few.
std::vector<double> PointsBeyondEveryRange() {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const double far[] = {0, 0.5, 3, -7, 1e12, -1e300, 1e306, DBL_MAX, std::nan(""), kInfinity, -kInfinity};
  std::vector<double> pairs;
  for (const double x : far)
    for (const double y : far)
      pairs.insert(pairs.end(), {x, y});
  for (int i = 0; i < 40; ++i)
    pairs.insert(pairs.end(), {i * 0.37 - 6, i * -0.11 + 2});
  return pairs;
}

// The vector roads answer an infinity or a NaN as kUnconvertible, count it as refused, and tell it apart
// from the kernel's own refusals, on every instruction set.
TEST(PointVectors, RefuseAnswersThatAreNotFiniteOnEveryInstructionSet) {
  const std::vector<double> points = PointsBeyondEveryRange();
  std::vector<double> answers(points.size());
  const PointListJob pairs{.count = std::ssize(points) / 2,
                           .sourceStride = 2,
                           .destinationStride = 2,
                           .sourceX = points.data(),
                           .sourceY = points.data() + 1,
                           .destinationX = answers.data(),
                           .destinationY = answers.data() + 1};
  const auto run = [&](const auto& convert) {
    int64_t notFinite = 0;
    PointListJob job = pairs;
    job.nonFiniteCount = &notFinite;
    const std::optional<int64_t> refused = convert(job);
    EXPECT_TRUE(refused);
    return std::pair(refused.value_or(-1), notFinite);
  };

  // A focal length so long that the picture's edges lie beyond the largest double, and a camera so high that
  // the ground's edges do.
  const CameraIntrinsics longFocal{{1.2e308, 9e307}, {640, 512}, 0.15}, unitFocal{{1, 1}, {0, 0}, 0.15};
  const RigidPose worldToCamera =
      ToPose(test::Motion::Shift({0.2, -0.1, 4}) * test::Motion::Turn({1, 0, 0}, 20));
  const RigidPose cameraToWorld =
      ToPose(test::Motion::Shift({0.2, -0.1, 5e307}) * test::Motion::Turn({1, 0, 0}, 160));
  // Elements so large that far points overflow.
  const PlanarTransform2x3 planar{1000, 2, 3, 4, -1000, 6};
  const WorldToPixelKernel projection(longFocal, worldToCamera);
  const PixelToWorldKernel rays(unitFocal, cameraToWorld);
  const struct {
    const char* name;
    std::function<std::optional<int64_t>(const PointListJob&, bool)> list;
    std::function<std::optional<Point2d>(Point2d, bool)> single;
  } roads[] = {
      {"through a 2x3 transform",
       [&](const PointListJob& job, bool /*inFrontOnly*/) { return ConvertPlanarList(job, planar); },
       [&](Point2d point, bool /*inFrontOnly*/) {
         return std::optional(ApplyPlanarTransform(planar, point));
       }},
      {"to pixels",
       [&](const PointListJob& job, bool inFrontOnly) {
         return ProjectCameraList(job, longFocal, worldToCamera, inFrontOnly);
       },
       [&](Point2d world, bool inFrontOnly) {
         return inFrontOnly ? projection.WorldToPixelPointInFront(world)
                            : projection.WorldToPixelPoint(world);
       }},
      {"to the world",
       [&](const PointListJob& job, bool inFrontOnly) {
         return UnprojectCameraList(job, unitFocal, cameraToWorld, inFrontOnly);
       },
       [&](Point2d pixel, bool inFrontOnly) {
         return inFrontOnly ? rays.PixelToWorldPointInFront(pixel) : rays.PixelToWorldPoint(pixel);
       }},
  };
  // An affine map leaves w at 1, so that only u and v overflow.
  const Homography affine{{1000, 2, 3, 4, -1000, 6, 0, 0, 1}, 1e-3};
  std::vector<double> perspectiveOnTheFirstSet;
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const auto& road : roads) {
      for (const bool inFrontOnly : {false, true}) {
        const std::string where = hwy::TargetName(target) + std::string(", ") + road.name +
                                  (inFrontOnly ? ", in front" : "") + ", point ";
        const auto [refused, notFinite] =
            run([&](const PointListJob& job) { return road.list(job, inFrontOnly); });
        int64_t expectedRefused = 0, expectedNotFinite = 0;
        for (int64_t i = 0; i < pairs.count; ++i) {
          const std::optional<Point2d> single = road.single({points[2 * i], points[2 * i + 1]}, inFrontOnly);
          const bool answered = single && IsFinite(*single);
          expectedRefused += !answered;
          expectedNotFinite += single && !answered;
          const Point2d expected = answered ? *single : Point2d{kUnconvertible, kUnconvertible};
          ASSERT_EQ(std::bit_cast<uint64_t>(answers[2 * i]), std::bit_cast<uint64_t>(expected.x))
              << where << i;
          ASSERT_EQ(std::bit_cast<uint64_t>(answers[2 * i + 1]), std::bit_cast<uint64_t>(expected.y))
              << where << i;
        }
        EXPECT_EQ(refused, expectedRefused) << where;
        EXPECT_EQ(notFinite, expectedNotFinite) << where;
        EXPECT_GT(notFinite, 0) << where;
        EXPECT_LT(expectedRefused, pairs.count) << where;
      }
    }

    const std::string where = hwy::TargetName(target);
    const auto [refused, notFinite] =
        run([&](const PointListJob& job) { return ConvertPerspectiveList(job, affine, true); });
    EXPECT_EQ(refused, std::ranges::count(answers, kUnconvertible) / 2) << where;
    EXPECT_GT(notFinite, 0) << where;
    EXPECT_TRUE(std::ranges::all_of(answers, [](double value) { return std::isfinite(value); })) << where;
    if (perspectiveOnTheFirstSet.empty())
      perspectiveOnTheFirstSet = answers;
    EXPECT_EQ(answers, perspectiveOnTheFirstSet) << where;
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(RobustSearch, PlansWithinItsBudget) {
  const struct {
    Model3dSettings settings;
    int64_t points;
    SamplingPlan plan;
  } cases[] = {
      {{}, 99, {8, 1, 0}},
      {{}, 5, {5, 1, 0}},
      {{.outlierCount = 3}, 20, {6, 12, 3}},
      {{.outlierCount = 1}, 20, {7, 5, 1}},
      {{.outlierCount = 3}, 6, {5, 93, 1}},
      {{.outlierCount = 6}, 12, {5, 93, 4}},
      // A clean sample of 2990 outliers in 3000 is so unlikely that 1 - p rounds to 1.
      {{.outlierCount = 2990}, 3000, {5, 93, 1359}},
      {{.maxSampleSize = 1000}, 500, {kLargestSampleSize, 1, 0}},
      {{.iterationMode = IterationMode::Fixed}, 5, {5, 50, 0}},
      {{.iterationMode = IterationMode::Fixed, .fixedSampleSize = 1000}, 500, {kLargestSampleSize, 50, 0}},
  };
  for (const auto& example : cases)
    EXPECT_THAT(PlanRobustSampling(example.settings, example.points),
                testing::FieldsAre(example.plan.sampleSize, example.plan.iterations, example.plan.outliers));
}

TEST(RobustSearch, SolvesExactSightingsOfAnySampleSize) {
  const RigidPose truth = ToPose(test::Motion::Shift({0.2, -0.1, 4}) * test::Motion::Turn({1, -2, 0.5}, 140));
  test::RandomSource random(5);
  for (const int64_t size : {4, 5, 8, 12}) {
    std::vector<Sighting> sightings;
    while (std::ssize(sightings) < size) {
      const Point3d world{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
      sightings.push_back({world, ApplyPose(truth, world) / Length(ApplyPose(truth, world))});
    }
    const std::optional<RigidPose> pose = RobustModelSearch({.maxSampleSize = size}, sightings);
    ASSERT_TRUE(pose);
    EXPECT_THAT(pose->rotation, testing::Pointwise(testing::DoubleNear(1e-8), truth.rotation));
    EXPECT_LT(Length(pose->translation - truth.translation), 1e-8);
  }
}

TEST(Homography, IsThePlainLeastSquaresSolutionOnNoisyPoints) {
  // A scale of the world changes the columns of the equations, not their solution. What differs is the
  // rounding of the unscaled equations, whose columns differ by up to eight orders of magnitude.
  for (const double unit : {1e-3, 1.0, 100.0}) {
    const double spacing = 20 * unit;
    const test::Scene scene({.distance = 500 * unit, .tiltDegrees = 35, .grid = {7, 9, spacing, spacing}});
    const test::PointPairs pairs = scene.GridPoints().WithNoise(0.5);
    std::vector<Point2d> world, pixels;
    for (int64_t i = 0; i < pairs.size(); ++i) {
      world.push_back({pairs.worldX[i], pairs.worldY[i]});
      pixels.push_back({pairs.pixelX[i], pairs.pixelY[i]});
    }
    const std::optional<Matrix3x3> fitted = FitHomography(world, pixels);
    ASSERT_TRUE(fitted);
    const Matrix3x3 plain = PlainHomography(world, pixels);
    for (const Point2d p : world) {
      const Point3d a = ApplyMatrix3x3(*fitted, {p.x, p.y, 1}), b = ApplyMatrix3x3(plain, {p.x, p.y, 1});
      EXPECT_NEAR(a.x / a.z, b.x / b.z, 1e-6);
      EXPECT_NEAR(a.y / a.z, b.y / b.z, 1e-6);
    }
  }
}

}  // namespace
}  // namespace qvl::cal
