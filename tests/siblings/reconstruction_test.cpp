#include "siblings/fixture_testing.h"

namespace qvl::test {
namespace {

using enum ReconstructionType;

const Motion kOwn = Motion::Shift({1, 2, 3}) * Motion::Turn({1, 1, 0}, 40);
const Motion kOther = Motion::Shift({-7, 0, 5}) * Motion::Turn({0, 1, 2}, 75);

OwnedId Create(ReconstructionType type, Reconstruction contents = {}) {
  contents.system = MatrixOf(kOwn);
  return OwnedId(CreateReconstructionObject(type, contents));
}

using ReconstructionObjects = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(ReconstructionObjects);

TEST_P(ReconstructionObjects, GiveTheirOwnSystem) {
  for (const auto& [type, own] : {std::pair{Context, Q_LASER_LINE_COORDINATE_SYSTEM},
                                  {Result, Q_RELATIVE_COORDINATE_SYSTEM},
                                  {PointCloud, Q_RELATIVE_COORDINATE_SYSTEM}}) {
    const OwnedId object = Create(type);
    EXPECT_THAT(SystemOf(object, own, Q_ABSOLUTE_COORDINATE_SYSTEM), Is(kOwn));
    EXPECT_THAT(SystemOf(object, Q_ABSOLUTE_COORDINATE_SYSTEM, own), Is(kOwn.Inverse()));
    EXPECT_THAT(SystemOf(object, own, own), Is({}));
    if (IsChecking()) {
      SystemOf(object, Q_TOOL_COORDINATE_SYSTEM);
      EXPECT_TRUE(Refused("are available on this object type."));
    }
  }
}

TEST_P(ReconstructionObjects, TakeANewRelativeSystem) {
  const std::tuple<int64_t, int64_t, Motion> cases[] = {
      {Q_ABSOLUTE_COORDINATE_SYSTEM, Q_REPLACE_POSE, kOther},
      {Q_ABSOLUTE_COORDINATE_SYSTEM, Q_MOVE_POSE, kOther * kOwn},
      {Q_RELATIVE_COORDINATE_SYSTEM, Q_REPLACE_POSE, kOwn * kOther},
      {Q_RELATIVE_COORDINATE_SYSTEM, Q_MOVE_POSE, kOwn * kOther}};
  const OwnedId array(QbufCreate(Q_ARRAY, 4, 4, 1, 64 + Q_FLOAT));
  QbufWrite(array, MatrixOf(kOther).data());
  for (const auto& [reference, combination, expected] : cases) {
    const OwnedId result = Create(Result);
    QcalSetCoordinateSystem(result, Q_RELATIVE_COORDINATE_SYSTEM, reference, Q_POSE_MATRIX_4X4 + combination,
                            array, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
    EXPECT_THAT(ReconstructionSystem(result), Is(expected));
  }
}

TEST_P(ReconstructionObjects, ServeAsSourcesAndDestinationsOfFixturing) {
  const OwnedId destination(CreateReconstructionObject(PointCloud));
  const OwnedId alignment = Create(Alignment, {.alignments = {MatrixOf(kOther.Inverse()), MatrixOf(kOther)}});
  const OwnedId context = Create(Context), cloud = Create(PointCloud);
  const std::tuple<int64_t, QVL_ID, double, Motion> cases[] = {
      {Q_LASER_3DMAP, context, Q_DEFAULT, kOwn},
      {Q_RESULT_ALIGNMENT_3DMAP, alignment, Q_DEFAULT, kOwn * kOther.Inverse()},
      {Q_POINT_CLOUD_CONTAINER_3DMAP, cloud, Q_DEFAULT, kOwn},
      {Q_RESULT_ALIGNMENT_3DMAP, alignment, 1, kOwn * kOther}};
  for (const auto& [type, source, index, expected] : cases) {
    Move(destination, type, source, {index});
    EXPECT_THAT(ReconstructionSystem(destination), Is(expected));
  }
  Fixture(destination, Q_NULL, Q_MOVE_RELATIVE + Q_FIXTURE_SHIFT, Q_RESULT_ALIGNMENT_3DMAP, alignment, {1});
  EXPECT_THAT(ReconstructionSystem(destination), Is(kOwn * Motion::Shift(kOther.translation)));

  Move(destination, Q_RESULT_ALIGNMENT_3DMAP, alignment, {2});
  EXPECT_TRUE(Refused("This index is not available."));
  Move(destination, Q_RESULT_ALIGNMENT_3DMAP, alignment, {1, 0});
  EXPECT_TRUE(Refused("Invalid Param2."));
  Move(destination, Q_RESULT_ALIGNMENT_3DMAP, Create(Alignment));
  EXPECT_TRUE(Refused("No result available.", Q_ERROR_PARAMETER));
}

TEST_P(ReconstructionObjects, ATiltedSystemLeavesAnUncalibratedImageAsItWas) {
  const OwnedId image = NewImage();
  Move(image, Q_LASER_3DMAP, Create(Context));
  EXPECT_TRUE(Refused("Cannot change orientation or Z translation"));
  EXPECT_FALSE(HasCalibration(image));
}

using ReconstructionContexts = ApiTest;

TEST_F(ReconstructionContexts, NeedACoordinateSystem) {
  const OwnedId destination = Create(Result);
  for (const auto& [contents, message] :
       {std::pair{Reconstruction{.correctsDepthOnly = true}, "Q_DEPTH_CORRECTION"},
        {Reconstruction{.calibrated = false}, "context is not calibrated."}}) {
    const OwnedId context = Create(Context, contents);
    SystemOf(context, Q_LASER_LINE_COORDINATE_SYSTEM);
    EXPECT_TRUE(Refused(message));
    Move(destination, Q_LASER_3DMAP, context);
    EXPECT_TRUE(Refused(message));
  }
}

}  // namespace
}  // namespace qvl::test
