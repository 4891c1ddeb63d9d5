/*
 * Checks the conversions between rigid poses and their parameter forms. Set builds a pose from
 * four values or a matrix buffer, and Get writes a pose back to either. Round trips compare poses
 * where different parameters can describe the same rotation, and fixed results catch errors that
 * two matching conversions would cancel out.
 */
#include "numeric/rotation.h"

#include "matrix_testing.h"
#include "numeric/rotation_factory.h"

namespace qvl::cal {
namespace {

using Type = TransformationType;
using Values = std::array<double, 4>;

// Get fills its four slots with this first, so a slot the representation leaves alone still reads
// -1.
constexpr double kUnwritten = -1;

class MatrixBuffer {
 public:
  explicit MatrixBuffer(int64_t order, int64_t bits = 64)
      : id_(QbufCreate(Q_ARRAY, order, order, 1, bits + Q_FLOAT)) {}
  // The destructor frees the id, so a copy would free the same buffer twice.
  MatrixBuffer(const MatrixBuffer&) = delete;
  ~MatrixBuffer() { QvlFree(id_); }

  QVL_ID id() const { return id_; }

 private:
  QVL_ID id_;
};

// A short list leaves the remaining values zero, so {90} means {90, 0, 0, 0}.
RigidPose Set(Type type, const Values& values, QVL_ID matrix = Q_NULL) {
  const auto representation = CreateRotationRepresentation(type);
  representation->SetFromParameters(matrix, values);
  EXPECT_TRUE(representation->valid());
  return GetRotationPose(*representation);
}

Values Get(Type type, const RigidPose& pose, QVL_ID matrix = Q_NULL) {
  const auto representation = CreateRotationRepresentation(type);
  RotationFromPose(*representation, pose);
  Values values = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  representation->GetParameters(matrix, std::array{&values[0], &values[1], &values[2], &values[3]});
  return values;
}

MATCHER_P2(IsNearPose, expected, tolerance, "") {
  return VectorsNearlyEqual(PoseToMatrix4x4(arg), PoseToMatrix4x4(expected), tolerance);
}

TEST(EulerAngles, AreTheFactorsFromLeftToRightAndRoundTrip) {
  constexpr Type kX = Type::RotationX, kY = Type::RotationY, kZ = Type::RotationZ;
  const Type orders[][4] = {{Type::EulerXYZ, kX, kY, kZ}, {Type::EulerXZY, kX, kZ, kY},
                            {Type::EulerYXZ, kY, kX, kZ}, {Type::EulerYZX, kY, kZ, kX},
                            {Type::EulerZXY, kZ, kX, kY}, {Type::EulerZYX, kZ, kY, kX}};
  for (const auto& [type, left, middle, right] : orders) {
    const RigidPose pose = Set(type, {-30, 45, 160});
    EXPECT_THAT(pose,
                IsNearPose(ComposePoses(ComposePoses(Set(right, {160}), Set(middle, {45})), Set(left, {-30})),
                           1e-15));
    // -30 comes back as 330, and three angles leave the fourth slot unwritten.
    EXPECT_THAT(Get(type, pose), IsNearVector({330, 45, 160, kUnwritten}));

    // With the middle angle at 90 or 270 the outer axes coincide, and only one combination of
    // their angles is fixed. Get puts it all in the first and zeroes the third: for EulerXYZ, {20,
    // 90, 50} is the same rotation as {70, 90, 0}.
    for (const double lock : {90, 270}) {
      const RigidPose locked = Set(type, {20, lock, 50});
      const Values angles = Get(type, locked);
      EXPECT_EQ(angles[1], lock);
      EXPECT_EQ(angles[2], 0);
      EXPECT_THAT(Set(type, angles), IsNearPose(locked, 1e-14));
    }
  }
}

TEST(Quaternion, RoundTripsAllTheWayRoundEveryAxis) {
  // The first three axes have their largest component in x, y and z in turn, and none of the four
  // has unit length.
  for (const Point3d axis : {Point3d{3, 1, -1}, {1, -3, 1}, {-1, 1, 3}, {0, 0, 2}}) {
    for (const double degrees : {0.0, 40.0, 179.0, 179.99, 180.0, 250.0}) {
      const RigidPose pose = Set(Type::AxisAngle, {axis.x, axis.y, axis.z, degrees});
      EXPECT_LT(Length(ApplyPose(pose, axis) - axis), 1e-14);
      for (const Type type : {Type::AxisAngle, Type::Quaternion})
        EXPECT_THAT(Set(type, Get(type, pose)), IsNearPose(pose, 1e-12));
    }
  }
  // A round trip would also pass with the sense of rotation reversed both ways; this fixes it as x
  // towards y.
  const RigidPose quarterTurn = Set(Type::RotationZ, {90});
  EXPECT_LT(Length(ApplyPose(quarterTurn, {1, 0, 0}) - Point3d{0, 1, 0}), 1e-15);
  EXPECT_THAT(Get(Type::AxisAngle, quarterTurn), IsNearVector({0, 0, 1, 90}));
}

TEST(Quaternion, IsNormalisedOrZeroedWhenStored) {
  // A length of 2 is scaled to 1. 1e-8 counts as zero and is cleared, which is reported as an
  // adjustment; an exact 0 is not. Even the zero quaternion gives the identity rotation.
  const struct {
    double given, stored;
    bool adjusted;
  } cases[] = {{2, 1, true}, {1, 1, false}, {0, 0, false}, {1e-8, 0, true}};
  for (const auto& [given, stored, adjusted] : cases) {
    const CQuaternionRepresentation quaternion({given, 0, 0, 0});
    EXPECT_EQ(quaternion.GetQuaternion().w, stored);
    EXPECT_EQ(quaternion.adjusted(), adjusted);
    EXPECT_EQ(GetRotationPose(quaternion).rotation, kIdentityRotation);
  }
}

TEST(MatrixRepresentation, RoundTripsThroughBuffersOfEitherPrecision) {
  const RigidPose pose{Set(Type::EulerXYZ, {10, 20, 30}).rotation, {1, 2, 3}};
  for (const int64_t bits : {32, 64}) {
    // Rounding to 32 bits moves an element of magnitude up to 1 by less than 1e-7; 64 bits must
    // give back equal values.
    const double tolerance = bits == 32 ? 1e-7 : 0;
    const MatrixBuffer small(3, bits), large(4, bits);
    Get(Type::RotationMatrix, pose, small.id());
    Get(Type::HomogeneousMatrix, pose, large.id());
    EXPECT_THAT(Set(Type::RotationMatrix, {}, small.id()), IsNearPose(RigidPose{pose.rotation}, tolerance));
    EXPECT_THAT(Set(Type::HomogeneousMatrix, {}, large.id()), IsNearPose(pose, tolerance));
  }
}

TEST(MatrixRepresentation, RefusesWhatIsNoRotation) {
  const struct {
    Type type;
    double corner;
    std::u16string_view message;
  } cases[] = {{Type::RotationMatrix, 1.001, u"The rotation matrix is not orthonormal."},
               {Type::RotationMatrix, -1,
                u"The rotation matrix has a negative determinant (it should be +1, not -1)."},
               {Type::HomogeneousMatrix, kNan,
                u"The rotation sub-matrix of the homogeneous matrix is not orthonormal."},
               {Type::HomogeneousMatrix, -1,
                u"The rotation sub-matrix has a negative determinant (it should be +1, not -1)."}};
  for (const auto& [type, corner, message] : cases) {
    const MatrixBuffer buffer(4);
    // At -1 the columns are still orthonormal, so only the determinant tells this mirror from a
    // rotation; at 1.001 the first column is too long.
    QbufWrite(buffer.id(), PoseToMatrix4x4({{corner, 0, 0, 0, 1, 0, 0, 0, 1}}).data());
    const auto representation = CreateRotationRepresentation(type);
    representation->SetFromParameters(buffer.id(), {});
    ASSERT_FALSE(representation->valid());
    EXPECT_TRUE(representation->message() == message);
  }
}

TEST(Representation, PartialFormsTakeOnlyTheirPart) {
  const RigidPose pose{RotationAboutZ(1), {1, 2, 0}};
  EXPECT_THAT(Set(Type::Translation, Get(Type::Translation, pose)),
              IsNearPose(RigidPose{.translation = {1, 2, 0}}, 0));
  EXPECT_THAT(Set(Type::Identity, {1, 2, 3, 4}), IsNearPose(RigidPose{}, 0));
  // Although the pose turns about z, this form writes no parameter back.
  EXPECT_THAT(Get(Type::RotationZ, pose), testing::Each(kUnwritten));
  EXPECT_EQ(Get(Type::PlanePreservation, pose)[0], 1);
  // The flag has no tolerance for a shift along z: 1e-300 already clears it.
  EXPECT_EQ(Get(Type::PlanePreservation, {.translation = {0, 0, 1e-300}})[0], 0);
  EXPECT_EQ(Get(Type::PlanePreservation, {RotationAboutX(0.0003)})[0], 0);
}

}  // namespace
}  // namespace qvl::cal
