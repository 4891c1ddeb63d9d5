#include "numeric/pose.h"

#include <cmath>

#include "matrix_testing.h"
#include "numeric/angle.h"
#include "numeric/planar_transform.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

const RigidPose kFirst{MultiplyMatrix3x3(RotationAboutX(0.4), RotationAboutZ(-2)), {1, 2, 3}};
const RigidPose kSecond{RotationAboutY(1.1), {-4, 0.5, 6}};

TEST(Pose, ComposesInTheStatedOrderAndInverts) {
  const Point3d p{0.3, -7, 2};
  const Point3d moved = ApplyPose(kSecond, ApplyPose(kFirst, p));
  RigidPose appended = kFirst, prepended = kSecond;
  AppendPose(appended, kSecond);
  PrependPose(prepended, kFirst);
  for (RigidPose both :
       {ComposePoses(kFirst, kSecond), ComposePosesAliasSafe(kSecond, kFirst), appended, prepended}) {
    EXPECT_LT(Length(ApplyPose(both, p) - moved), 1e-14);
    InvertPose(both);
    EXPECT_LT(Length(ApplyPose(both, moved) - p), 1e-14);
  }
}

TEST(Pose, OrthonormalizesToTheNearestMatrixOfTheSameHandedness) {
  for (const double sign : {1, -1}) {
    const Matrix3x3 stretch = {2 * sign, 0.1, 0, 0.1, sign, 0.2, 0, 0.2, 3 * sign};
    CDenseMatrix m;
    PoseToHomogeneousMatrix({MultiplyMatrix3x3(kFirst.rotation, stretch), kFirst.translation}, m);
    RigidPose expected = kFirst;
    ScaleVector(expected.rotation, sign, expected.rotation);
    EXPECT_TRUE(
        VectorsNearlyEqual(PoseToMatrix4x4(PoseFromHomogeneousMatrix(m)), PoseToMatrix4x4(expected), 1e-14));
  }
  EXPECT_EQ(RotationOrthonormalityError({2, 0, 0, 0, 2, 0, 0, 0, 2}), 27);
}

TEST(Pose, ComparesRelatively) {
  RigidPose other = kFirst;
  other.translation.z *= 1 + 1e-10;
  EXPECT_FALSE(PosesEqual(kFirst, other));
  EXPECT_FALSE(PosesNearlyEqual(kFirst, other, 1e-11));
  EXPECT_TRUE(PosesNearlyEqual(kFirst, other, 1e-9));
  EXPECT_FALSE(ValuesNearlyEqual(0, 1e-300, 1e-12));
}

TEST(PlanarSimilarity, BuildsInversesAndComesApartAgain) {
  for (const double angle : {0.0, 30.0, 90.0, -100.0, 180.0, 390.0}) {
    const auto [forward, inverse] = BuildPlanarSimilarity({{5, -8}, 0.5, 3, angle}, 7, -2);
    const Point2d xAxis{std::cos(DegreesToRadians(angle)), -std::sin(DegreesToRadians(angle))};
    EXPECT_LT(Length(ApplyPlanarTransform(forward, {-7 + 2, 2}) - (Point2d{5, -8} + xAxis)), 1e-13);
    const Point2d p{11, 13};
    for (const PlanarTransform2x3& back : {inverse, InvertAffine2x3(forward)})
      EXPECT_LT(Length(ApplyPlanarTransform(back, ApplyPlanarTransform(forward, p)) - p), 1e-13);

    const PlanarSimilarity found = DecomposePlanarSimilarity(inverse, 7, -2);
    EXPECT_THAT((std::array{found.origin.x, found.origin.y, found.scaleX, found.scaleY, found.angle}),
                IsNearVector({5, -8, 0.5, 3, NormalizeAngle360(angle)}));
  }
}

TEST(PlanarPose, ComposesAndInverts) {
  PlanarPose both = ComposePlanarPoses({{0, -1, 1, 0}, {1, 2}}, {{1, 0, 0, -1}, {10, 20}});
  EXPECT_EQ(ApplyPlanarPose(both, {3, 4}), (Point2d{7, 15}));
  InvertPlanarPose(both);
  EXPECT_EQ(ApplyPlanarPose(both, {7, 15}), (Point2d{3, 4}));
}

TEST(Angle, WrapsIntoAHalfOpenTurn) {
  const double almostATurn = std::nextafter(360, 0);
  const double cases[][2] = {{720, 0}, {-360, 0}, {-90, 270}, {-1e-15, 0}, {almostATurn, almostATurn}};
  for (const auto& [angle, wrapped] : cases) {
    EXPECT_EQ(NormalizeAngle360(angle), wrapped);
    EXPECT_FALSE(std::signbit(NormalizeAngle360(angle)));
  }
}

TEST(EvenSplit, GivesTheRemainderToTheFirstParts) {
  EXPECT_EQ(EvenSplit(3, 10, 0), (IndexRange{0, 4}));
  EXPECT_EQ(EvenSplit(3, 10, 1), (IndexRange{4, 3}));
  EXPECT_EQ(EvenSplit(3, 10, 2), (IndexRange{7, 3}));
}

}  // namespace
}  // namespace qvl::cal
