// Descriptors as the core sees them: through the service table, and as flat records.
#include <cstring>
#include <set>
#include <thread>

#include "api/context/descriptor_array.h"
#include "api/context/descriptor_record.h"
#include "api/context/resolve.h"
#include "platform/core/calibration_service.h"
#include "support/api_test.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;
using Record = std::vector<std::byte>;
using Descriptors = test::ApiTest;

const core::CalibrationServiceTable& Services() { return *core::CalibrationServices(); }

// The values are chosen so that each field can be recognised in a raw record. Tool gets a pose but
// no bit in definedSystems, so the tagged layouts leave it out, and the scales 0.5 and 0.25 have
// the exact reciprocals 2 and 4.
ImageCalibrationDescriptor Example() {
  ImageCalibrationDescriptor descriptor;
  descriptor.definedSystems = SystemBit(Relative) | SystemBit(Camera);
  descriptor.SetPose(Relative, SetPoseFromTranslationAndAngle({{1, 2, 3}, 30}));
  descriptor.SetPose(Tool, {RotationAboutY(0.2), {4, 5, 6}});
  descriptor.SetPose(Camera, {RotationAboutX(0.5), {7, 8, 9}});
  descriptor.changeStamp = 5;
  descriptor.contextId = 77;
  descriptor.constantPixelSize = true;
  descriptor.zReference = 0.125;
  descriptor.extraValue = 13;
  SetDescriptorSimilarity(descriptor, {{11, 12}, 0.5, 0.25, 40});
  SetDescriptorImageOffsets(descriptor, -14, 15);
  return descriptor;
}

// The buffer starts as 0xAA bytes, not zeros, so a byte that the writer leaves alone shows up in
// the checks of unused space.
Record Written(const ImageCalibrationDescriptor& descriptor, double version) {
  Record record(GetDescriptorRecordSize(version), std::byte{0xAA});
  EXPECT_TRUE(WriteDescriptorRecord(descriptor, record, version));
  return record;
}

// Copies with memcpy because a byte buffer promises no alignment for T. at() checks only the first
// byte, so offset and count together must stay inside the record.
template <class T>
std::vector<T> At(const Record& record, size_t offset, size_t count = 1) {
  std::vector<T> values(count);
  std::memcpy(values.data(), &record.at(offset), count * sizeof(T));
  return values;
}

TEST_F(Descriptors, HaveTheirFieldsWhereEachTaggedLayoutPutsThem) {
  using testing::ElementsAre;
  // Q_DEFAULT takes the same layout as 9.2. The first three rows have room for four poses of 128
  // bytes, for example 632 - 8 - 112 = 512, and the last for three, 480 - 8 - 88 = 384.
  const struct {
    double version;
    size_t size, imageOffsets;
    uint64_t tag;
  } layouts[] = {{Q_DEFAULT, 632, 88, 0xDE8EE0244C3A3A78},
                 {9.2, 632, 88, 0xDE8EE0244C3A3A78},
                 {9.15, 608, 64, 0x4D682A868BC0594E},
                 {9.0, 480, 64, 0xF481D3A6EB290125}};
  for (const auto& [version, size, imageOffsets, tag] : layouts) {
    const Record record = Written(Example(), version);
    // Three 8-byte values come before the poses: the two image offsets and the mask of defined
    // systems.
    const size_t systems = imageOffsets + 24;
    ASSERT_EQ(record.size(), size);
    EXPECT_THAT(At<uint64_t>(record, 0, 4), ElementsAre(tag, 77, 5, 1));
    // Scales are stored as reciprocals, 1 / 0.5 = 2 and 1 / 0.25 = 4, and the offset follows them.
    EXPECT_THAT(At<double>(record, 32, 4), ElementsAre(2, 4, 11, 12));
    EXPECT_THAT(At<int64_t>(record, imageOffsets, 3), ElementsAre(-14, 15, 0b101));
    // A pose is a 4 x 4 matrix stored by rows, so byte 64 starts the third row of Relative: 0, 0,
    // 1 and its z of 3, then the fixed last row.
    EXPECT_THAT(At<double>(record, systems + 64, 8), ElementsAre(0, 0, 1, 3, 0, 0, 0, 1));
    // Defined poses are packed without gaps. Tool has no bit, so Camera, with its x of 7, follows
    // Relative directly.
    EXPECT_THAT(At<double>(record, systems + 128, 4), ElementsAre(1, 0, 0, 7));
    // Pose slots beyond the two in use must be zeroed, up to the second copy of the tag in the
    // last 8 bytes.
    EXPECT_THAT(At<uint8_t>(record, systems + 256, size - 8 - systems - 256), testing::Each(0));
    EXPECT_THAT(At<uint64_t>(record, size - 8), ElementsAre(tag));

    ImageCalibrationDescriptor expected = Example(), read = Example();
    if (size == 632) {
      EXPECT_THAT(At<double>(record, 64, 3), ElementsAre(0.125, 13, 40));
    } else {
      // The shorter layouts have no place for these three values. Reading has to reset them, not
      // keep what the target held, which is why it starts as a full Example(). The transform
      // depends on the angle and is rebuilt to match.
      expected.zReference = kNotSet;
      expected.extraValue = expected.angle = 0;
      UpdateDescriptorTransform(expected);
    }
    // With Camera cleared, its pose can only come from the record. Tool stays set, to show that
    // reading puts an undefined system back to the identity.
    read.ResetPose(Camera);
    expected.changeStamp = kNoStamp;  // so that the poses are compared
    ASSERT_TRUE(ReadDescriptorRecord(read, record));
    EXPECT_TRUE(DescriptorsEqual(expected, read, true));
    EXPECT_EQ(read.planarTransform, expected.planarTransform);
    EXPECT_TRUE(PosesEqual(read.Pose(Tool), {}));
  }
}

TEST_F(Descriptors, KeepTranslationsAndOneAngleInTheOldestLayout) {
  Record record = Written(Example(), 8.9);
  ASSERT_EQ(record.size(), 104);
  EXPECT_THAT(At<int32_t>(record, 0, 2), testing::ElementsAre(77, 1));
  // Tool translation, Relative translation, Relative angle with its sign turned, reciprocal
  // scales, offset. The rotation of Tool and the whole Camera pose are lost.
  EXPECT_THAT(At<double>(record, 8, 11),
              testing::Pointwise(testing::DoubleNear(1e-9),
                                 std::vector<double>{4, 5, 6, 1, 2, 3, -30, 2, 4, 11, 12}));
  EXPECT_THAT(At<int32_t>(record, 96, 2), testing::ElementsAre(-14, 15));

  ASSERT_TRUE(SetRecordContextId(record, Q_DEFAULT_UNIFORM_CALIBRATION));
  ImageCalibrationDescriptor read;
  read.changeStamp = 41;  // The layout holds no stamp, so the descriptor keeps its own.
  ASSERT_TRUE(ReadDescriptorRecord(read, record));
  EXPECT_EQ(read.changeStamp, 41);
  EXPECT_EQ(read.contextId, Q_DEFAULT_UNIFORM_CALIBRATION);
  EXPECT_TRUE(read.constantPixelSize);
  EXPECT_EQ(read.imageOffsetX, -14);
  EXPECT_TRUE(PosesNearlyEqual(read.Pose(Relative), Example().Pose(Relative), 1e-9));
  EXPECT_TRUE(PosesEqual(read.Pose(Tool), {kIdentityRotation, {4, 5, 6}}));
}

TEST_F(Descriptors, AreNotReadFromShortOrPoisonedRecords) {
  ImageCalibrationDescriptor poisoned = Example(), untouched;
  // Writing accepts the NaN, since Written() expects success; it is reading that refuses the
  // record.
  poisoned.SetPose(Relative, {kIdentityRotation, {std::nan(""), 0, 0}});
  for (const double version : {7.5, 9.0, 9.1, 10.2}) {
    const Record whole = Written(Example(), version);
    // Empty, too short for an 8-byte tag, and one byte less than the whole.
    for (const size_t size : {size_t{0}, size_t{7}, whole.size() - 1}) {
      Record cut(whole.begin(), whole.begin() + size);
      EXPECT_FALSE(ReadDescriptorRecord(untouched, cut));
      EXPECT_FALSE(SetRecordContextId(cut, 1));
      EXPECT_FALSE(WriteDescriptorRecord(untouched, cut, version));
    }
    EXPECT_FALSE(ReadDescriptorRecord(untouched, Written(poisoned, version)));
  }
  // No failed read may change its target, even in part, so it still equals a new descriptor.
  EXPECT_TRUE(DescriptorsEqual(untouched, {}, true));
}

TEST_F(Descriptors, FromAFileResolveOnlyToALiveContext) {
  const test::OwnedId image = test::NewImage(), offset = test::NewContext(Q_FIXTURING_OBJECT);
  const test::OwnedId context = test::NewContext(Q_UNIFORM_TRANSFORMATION);
  Record record = Written(Example(), Q_DEFAULT);
  // Puts the id into the record, attaches that to the image and returns the context it then
  // resolves to.
  const auto resolveAs = [&](QVL_ID named) {
    EXPECT_TRUE(Services().setRecordContextId(record, named) && core::AttachCalibrationRecord(image, record));
    return ResolveCalibrationContext(image).calibrationId;
  };
  for (const QVL_ID named : {QVL_ID{image}, QVL_ID{offset}, QVL_ID{-3}, QVL_ID{999999}})
    EXPECT_EQ(resolveAs(named), Q_NULL);
  // Q_NULL falls back to the default uniform calibration, whereas the ids above, which name an
  // image, a fixturing object or no context, resolve to nothing.
  EXPECT_EQ(resolveAs(Q_NULL), Q_DEFAULT_UNIFORM_CALIBRATION);
  EXPECT_EQ(resolveAs(context), context);
  EXPECT_GT(GetAttachedDescriptor(image)->changeStamp,
            GetCalibrationContextById(context)->descriptor.changeStamp);
}

TEST_F(Descriptors, AreDefaultOnlyWhenResetAndEqualByStampOrByPoses) {
  ImageCalibrationDescriptor descriptor = Example(), other;
  EXPECT_FALSE(Services().isDefaultDescriptor(other));
  Record record(GetCurrentRecordSize());
  ASSERT_TRUE(Services().writeDefaultRecord(record, Q_DEFAULT) && ReadDescriptorRecord(other, record));
  EXPECT_TRUE(Services().isDefaultDescriptor(other));

  // The copy keeps the stamp but gets shifted image offsets, which count when the last argument is
  // true and are ignored when it is false.
  Services().copyDescriptorWithOffset(other, descriptor, 10, -4);
  EXPECT_FALSE(DescriptorsEqual(descriptor, other, true));
  // Camera now differs, but both still carry stamp 5, and equal stamps settle the answer without a
  // look at the poses. Once both have kNoStamp, the difference counts.
  other.ResetPose(Camera);
  EXPECT_TRUE(DescriptorsEqual(descriptor, other, false));
  other.changeStamp = descriptor.changeStamp = kNoStamp;
  EXPECT_FALSE(DescriptorsEqual(descriptor, other, false));
}

// Stamps are counted per context, so two contexts can hand out the same one.
TEST_F(Descriptors, MadeTheDefaultUniformCalibrationCompareByTheirSystemsWhateverTheyKept) {
  // Both carry stamp 5 from different contexts. After the call they share a context id too, so a
  // stamp left in place would make them equal in spite of their different Relative poses.
  ImageCalibrationDescriptor first = Example(), second = Example();
  second.contextId = 78;
  second.SetPose(Relative, {});
  for (const bool keep : {true, false}) {
    ImageCalibrationDescriptor a = first, b = second;
    Services().setToDefaultUniform(a, keep);
    Services().setToDefaultUniform(b, keep);
    EXPECT_EQ(a.changeStamp, kNoStamp);
    EXPECT_EQ(a.contextId, Q_DEFAULT_UNIFORM_CALIBRATION);
    EXPECT_EQ(Services().descriptorsEqual(a, b, true), !keep);
    EXPECT_EQ(PosesEqual(a.Pose(Relative), first.Pose(Relative)), keep);
    EXPECT_EQ(a.scaleX, keep ? 0.5 : 1);
    // The stored transform has to agree with the similarity and image offsets whether these were
    // kept or reset.
    EXPECT_EQ(a.planarTransform, BuildPlanarSimilarity({{a.offsetX, a.offsetY}, a.scaleX, a.scaleY, a.angle},
                                                       a.imageOffsetX, a.imageOffsetY)
                                     .forward);
  }
}

TEST_F(Descriptors, OfRegionsShareTheStampOfAParentWhoseMoveTheyFollowOnlyWithItsSystems) {
  const test::OwnedId context = test::NewContext(Q_UNIFORM_TRANSFORMATION), image = test::NewImage();
  QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT);
  QcalAssociate(context, image, Q_DEFAULT);
  const test::OwnedId follower(QbufRegion(image, 1, 1, 8, 8)), mover(QbufRegion(image, 2, 2, 8, 8)),
      associatedAgain(QbufRegion(image, 3, 3, 8, 8));
  QcalRelativeOrigin(mover, 1, 0, 0, 0, Q_DEFAULT);
  // Changes the context after the image was associated, so associatedAgain takes systems that its
  // parent does not have. Mover differs because its own origin was moved.
  QcalControlDouble(context, Q_TOOL_POSITION_X, 5);
  QcalAssociate(context, associatedAgain, Q_DEFAULT);
  QcalRelativeOrigin(image, 0, 1, 0, 0, Q_DEFAULT);

  const auto stampOf = [](QVL_ID id) { return GetAttachedDescriptor(id)->changeStamp; };
  EXPECT_EQ(stampOf(follower), stampOf(image));
  EXPECT_NE(stampOf(mover), stampOf(image));
  EXPECT_NE(stampOf(associatedAgain), stampOf(image));
}

TEST_F(Descriptors, OfImagesOnSeveralThreadsNeverShareAStamp) {
  constexpr int kThreads = 4, kMoves = 200;
  const test::OwnedId context = test::NewContext(Q_UNIFORM_TRANSFORMATION);
  QcalUniform(context, 0, 0, 1, 1, 0, Q_DEFAULT);
  std::vector<int64_t> stamps(kThreads * kMoves);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      const test::OwnedId image = test::NewImage();
      QcalAssociate(context, image, Q_DEFAULT);
      for (int i = 0; i < kMoves; ++i) {
        QcalRelativeOrigin(image, t, i, 0, 0, Q_DEFAULT);
        // Each thread fills its own 200 elements, thread 1 those from 200 to 399, so the vector
        // needs no lock.
        stamps[t * kMoves + i] = GetAttachedDescriptor(image)->changeStamp;
      }
    });
  }
  // Destroying a jthread joins it, so all stamps are written before they are compared.
  threads.clear();
  EXPECT_EQ(std::set(stamps.begin(), stamps.end()).size(), stamps.size());
}

TEST(DescriptorArray, HoldsThatManyNewDescriptors) {
  for (const int64_t count : {0, 1, 3}) {
    DescriptorArray descriptors(count);
    ASSERT_EQ(std::ssize(descriptors.Elements()), count);
    for (int64_t i = 0; i < count; ++i) {
      EXPECT_EQ(descriptors[i].definedSystems, CoordinateSystemBlock::kInitialSystems);
      // Altering an element after its check would expose storage shared with a later one.
      descriptors[i].definedSystems = {};
    }
  }
}

}  // namespace
}  // namespace qvl::cal
