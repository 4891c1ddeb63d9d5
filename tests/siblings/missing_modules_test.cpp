// Of the sibling modules, this program has only a pattern-matching module without QpatInquireNew.

#include "platform/core/objects.h"
#include "siblings/fixture_testing.h"

namespace qvl::test {
namespace {

using MissingModules = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(MissingModules);

TEST_P(MissingModules, AreErrorsThatChangeNothing) {
  const OwnedId image = NewImage(), patterns(CreatePatternContext({{1, 2}}));
  const std::tuple<int64_t, std::vector<double>, const char*> cases[] = {
      {Q_LOCATION_FINDER_OCCURRENCE, {0}, "model finder module"},
      {Q_LOCATION_FINDER_MODEL, {0}, "model finder module"},
      {Q_LOCATION_METROLOGY_FRAME, {Q_GLOBAL_FRAME}, "metrology module"},
      {Q_RESULT_ALIGNMENT_3DMAP, {}, "3d reconstruction module"},
      {Q_MODEL_PAT, {Q_NULL, 0}, "QpatInquireNew"}};
  for (const auto& [type, parameters, message] : cases) {
    Move(image, type, patterns, parameters);
    EXPECT_TRUE(Refused(message, Q_ERROR_INTERNAL));
    EXPECT_FALSE(HasCalibration(image));
  }

  const OwnedId orphan(
      core::AllocateId(core::ObjectType{static_cast<int64_t>(ReconstructionType::Result)}, nullptr, nullptr));
  Move(orphan, Q_SAME_AS_SOURCE, Q_NULL);
  EXPECT_TRUE(Refused("3d reconstruction module", Q_ERROR_INTERNAL));
  SystemOf(orphan);
  EXPECT_TRUE(Refused("3d reconstruction module", Q_ERROR_INTERNAL));
}

TEST_P(MissingModules, AnOptionalFunctionIsNotNeededForBindingEvenAfterAShutdown) {
  const OwnedId image = NewImage(), model(CreatePatternModel({3, 4}));
  for (int round = 0; round < 2; ++round) {
    Move(image, Q_MODEL_PAT, model, {Q_NULL});
    EXPECT_THAT(SystemOf(image), IsAt({3, 4}));
    QvlShutdown();
  }
}

}  // namespace
}  // namespace qvl::test
