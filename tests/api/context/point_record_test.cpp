/*
 * Checks calibration point records and the settings stored beside them, mostly by writing them to
 * an exchange stream in memory and reading them back. GridRecord() supplies a filled record,
 * Saved() turns a writer callback into bytes, and Restore() reads those into another record and
 * returns a status. Tests either compare the two records, damage one before saving, or write
 * single tagged items by hand to see what the reader accepts. Numbers() asks a record for its
 * values through the same dispatcher that handles settings.
 */
#include "api/context/point_record.h"

#include <gmock/gmock.h>

#include <functional>

#include "api/context/context.h"
#include "api/context/record_stream.h"
#include "persist/stream/stream_sequences.h"
#include "tests/persist/stream/stream_bytes.h"
#include "tests/support/api_test.h"
#include "tests/support/heap_headroom.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;
using testing::ElementsAre;
using Items = std::function<void(CExchangeStream&)>;

// Record items are tagged relative to this base, so writer and reader have to be given the same
// one.
constexpr int32_t kBase = 0x10000;

// The row spacing is negative and the fiducial text has 34 characters, longer than the narrow text
// buffer, because tests below depend on both.
CalibrationPointRecord GridRecord() {
  CalibrationPointRecord record;
  record.source = RecordSource::Grid;
  record.rowSpacing = -2;
  record.columnSpacing = 3;
  record.rowCount = 4;
  record.columnCount = 5;
  record.gridOffsetZ = 6;
  record.gridType = GridKind::Chessboard;
  record.imageSizeX = 640;
  record.imageSizeY = 480;
  record.worldPointSystem = Relative;
  record.coordinateSystems.SetPose(Tool, {RotationAboutX(0.3), {1, 2, 3}});
  record.coordinateSystems.Define(Tool);
  StorePointList(record, std::vector<Point2d>{{0.4, 7}, {9.6, -0.5}}, std::vector<Point2d>{{1, 2}, {3, 4}});
  SetFiducialInfo(record, FiducialType::Code,
                  {.unitIndex = 5,
                   .mirrorFlag = Q_FIDUCIAL_MIRRORED,
                   .text = u"0123456789012345678901234567890123",
                   .outline = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}});
  return record;
}

// Results start at -1, so an element that the inquiry leaves alone can be told from a zero it
// wrote.
std::vector<double> Numbers(CalibrationPointRecord& record, int64_t type, size_t count = 1) {
  std::vector<double> values(count, -1);
  DispatchPointRecordParameter(record, {.type = type, .results = values});
  return values;
}

test::Bytes Saved(const Items& items, double version = Q_DEFAULT) {
  return WriteStream({.version = version}, items);
}

RecordRestoreStatus Restore(const test::Bytes& bytes, CalibrationPointRecord& record) {
  CMemoryExchangeStream stream = ReadStream(bytes);
  return RestorePointRecord(record, stream, kBase);
}

TEST(PointRecord, AnswersForItsGridAndItsFiducial) {
  CalibrationPointRecord record = GridRecord();
  // The extent has whole-number bounds that enclose the points: x from 0.4 to 9.6 gives 0 to 10,
  // and y from -0.5 to 7 gives -1 to 7.
  EXPECT_EQ(record.pixelExtent.minimum, (Point2d{0, -1}));
  EXPECT_EQ(record.pixelExtent.maximum, (Point2d{10, 7}));
  // The point list was stored without Z, so both points answer with the grid's Z offset.
  EXPECT_THAT(Numbers(record, Q_RECORD_WORLD_Z, 2), ElementsAre(6, 6));
  EXPECT_THAT(Numbers(record, Q_RECORD_UNIT), ElementsAre(Q_UNIT_MILE));
  EXPECT_THAT(Numbers(record, Q_RECORD_FIDUCIAL_TEXT + Q_NARROW_TEXT + Q_TEXT_CAPACITY), ElementsAre(32));

  // A spacing is set and read as a magnitude while the record keeps its direction: -2 set to 2.5
  // becomes -2.5 and reads as 2.5.
  DispatchPointRecordParameter(record, ParameterRequest::Setting(Q_RECORD_ROW_SPACING, 2.5));
  EXPECT_EQ(record.rowSpacing, -2.5);
  EXPECT_THAT(Numbers(record, Q_RECORD_ROW_SPACING), ElementsAre(2.5));
  // Counts take any positive value, truncated.
  const auto set = [&](int64_t type, double value) {
    return DispatchPointRecordParameter(record, ParameterRequest::Setting(type, value));
  };
  EXPECT_EQ(set(Q_RECORD_ROWS, 0), ParameterResult::InvalidValue);
  // The value is tested before it is truncated, so 0.5 passes as positive and is stored as 0,
  // while a plain 0 is refused.
  EXPECT_EQ(set(Q_RECORD_COLUMNS, 0.5), ParameterResult::Changed);
  EXPECT_EQ(record.columnCount, 0);

  // The request carries only a pointer, so a buffer needs the full capacity. Filling it with '#'
  // makes a missing terminator visible. Of the 34 characters, 31 fit beside the terminator in a
  // capacity of 32.
  std::vector<char> narrow(kFiducialTextCapacity, '#');
  std::vector<char16_t> wide(kUnitNameCapacity, u'#');
  DispatchPointRecordParameter(record,
                               {.type = Q_RECORD_FIDUCIAL_TEXT + Q_NARROW_TEXT, .text = narrow.data()});
  DispatchPointRecordParameter(record, {.type = Q_RECORD_UNIT_NAME, .text = wide.data()});
  EXPECT_STREQ(narrow.data(), "0123456789012345678901234567890");
  EXPECT_EQ(std::u16string(wide.data()), u"miles");

  ResetGridParameters(record);
  // Without a fiducial the check says that the outline is not handled, yet the inquiry itself
  // still overwrites the -1 values with zeros.
  EXPECT_EQ(DispatchPointRecordParameter(record, {Q_RECORD_FIDUCIAL_OUTLINE, ParameterMode::CheckInquiry}),
            ParameterResult::NotHandled);
  EXPECT_THAT(Numbers(record, Q_RECORD_FIDUCIAL_OUTLINE, 8), testing::Each(0));
}

TEST(PointRecord, GivesASubsetThatIsSpreadInXAndThenInY) {
  std::vector<Point2d> pixels, world;
  // Stored in descending x, with y = -x, so rank order differs from storage order. World x is
  // twice pixel x, which shows whether pairs stay together.
  for (double i = 99; i >= 0; --i) {
    pixels.push_back({i, -i});
    world.push_back({2 * i, 0});
  }
  CalibrationPointRecord record;
  StorePointList(record, pixels, world);
  const PointSubset subset = SelectSpreadPointSubset(record, 5).value();
  // Two of the five points are spread along x, at 25 and 75. The other three run in ascending y,
  // which is descending x here: 83, 50 and 17.
  EXPECT_THAT(CopyCoordinates(subset.pixels, &Point2d::x), ElementsAre(25, 75, 83, 50, 17));
  EXPECT_THAT(CopyCoordinates(subset.world, &Point2d::x), ElementsAre(50, 150, 166, 100, 34));
  EXPECT_EQ(SelectSpreadPointSubset(record, 1)->pixels.size(), 1);
  // Asking for more points than the 100 stored returns them all, in stored order.
  EXPECT_EQ(SelectSpreadPointSubset(record, 101)->pixels, pixels);
}

TEST(PointRecord, ReportsASubsetThatItHasNoMemoryFor) {
  if (!test::kCanRunOutOfMemory)
    GTEST_SKIP() << "A sanitizer would end the process where an allocation fails.";
  const std::vector<Point2d> points(int64_t{1} << 21);  // whose ranks take 16 MiB
  CalibrationPointRecord record;
  StorePointList(record, points, points);
  QvlSetErrorHandler(nullptr, nullptr);
  std::optional<PointSubset> subset;
  {
    // Leaves 1 MiB, far below what the ranks need. The limit ends with this scope because the
    // checks after it need heap memory themselves.
    const test::HeapHeadroom headroom(1 << 20);
    subset = SelectSpreadPointSubset(record, 100);
  }
  EXPECT_FALSE(subset);
  EXPECT_EQ(
      test::TakeError().text,
      "Not enough memory.\nNot enough host memory to do operation.\nCannot allocate temporary buffer in "
      "host memory.");
}

TEST(PointRecord, ComesBackFromAStream) {
  CalibrationPointRecord original = GridRecord(), restored;
  const test::Bytes bytes = Saved([&](CExchangeStream& stream) { SavePointRecord(original, stream, kBase); });
  ASSERT_EQ(Restore(bytes, restored), RecordRestoreStatus::Restored);
  // Eight values are compared for every type; where an inquiry gives fewer, the rest stay -1 on
  // both sides.
  for (const int64_t type : {Q_RECORD_OFFSET_Z, Q_RECORD_ROWS, Q_RECORD_COLUMNS, Q_RECORD_ROW_SPACING,
                             Q_RECORD_COLUMN_SPACING, Q_RECORD_GRID_TYPE, Q_RECORD_SOURCE, Q_RECORD_UNIT,
                             Q_RECORD_FIDUCIAL, Q_RECORD_FIDUCIAL_FLAG, Q_RECORD_FIDUCIAL_OUTLINE})
    EXPECT_EQ(Numbers(restored, type, 8), Numbers(original, type, 8)) << type;
  EXPECT_EQ(restored.pixelPoints, original.pixelPoints);
  EXPECT_EQ(restored.worldPoints, original.worldPoints);
  EXPECT_EQ(restored.fiducialText, original.fiducialText);
  EXPECT_EQ(restored.worldPointSystem, Relative);
  EXPECT_EQ(restored.coordinateSystems.definedSystems, SystemBit(Tool));
  EXPECT_TRUE(PosesEqual(restored.coordinateSystems.Pose(Tool), original.coordinateSystems.Pose(Tool)));

  // Reads single items by tag, out of order, to pin the tag numbers that stored files depend on. A
  // round trip alone would still pass if writer and reader changed together.
  CMemoryExchangeStream stream = ReadStream(bytes);
  EXPECT_EQ(ReadInteger(stream, kBase + 64), 640);
  EXPECT_EQ(ReadInteger(stream, kBase + 6), 4);
  EXPECT_THAT(*ReadDoubleArray(stream, kBase + 42), ElementsAre(7, -0.5));
  // Poses start at offset 4096, with Tool at index 1. Element 7 of the matrix, stored by rows, is
  // the y translation, 2.
  EXPECT_EQ(ReadDoubleArray(stream, kBase + 4096 + 1)->at(7), 2);
  // No item has a tag from this base, which counts as an absent record and not as a damaged one.
  EXPECT_EQ(RestorePointRecord(restored, stream, 2 * kBase), RecordRestoreStatus::Absent);
}

TEST(PointRecord, IsDamagedWhenItsItemsDisagree) {
  // Each entry breaks one agreement in a valid record: the count against the array lengths, the
  // source against the count, or a pose that must be finite. Saving does not object, so the reader
  // has to notice.
  const std::function<void(CalibrationPointRecord&)> damages[] = {
      [](auto& record) { record.pointCount = int64_t{1} << 60; },
      [](auto& record) { record.pointCount = -1; },
      [](auto& record) { record.source = RecordSource::Empty; },  // a count, but no points to go with it
      [](auto& record) { record.worldPoints.ShrinkTableBy(1); },
      [](auto& record) {
        // Three Z values for two points.
        record.hasWorldZ = true, record.worldZ = {1, 2, 3};
      },
      [](auto& record) {
        record.coordinateSystems.SetPose(Tool, {kIdentityRotation, {INFINITY, 0, 0}});
      },
  };
  for (const auto& damage : damages) {
    CalibrationPointRecord record = GridRecord(), restored;
    damage(record);
    // damage refers into the array, so the pointer difference printed on failure is the index of
    // the entry.
    EXPECT_EQ(
        Restore(Saved([&](CExchangeStream& stream) { SavePointRecord(record, stream, kBase); }), restored),
        RecordRestoreStatus::Damaged)
        << &damage - damages;
  }
}

// No writer stores these, but they are taken as they stand: a source in its 32 bits, any world system and
// any outline.
TEST(PointRecord, TakesItsItemsAsTheyStand) {
  CalibrationPointRecord record = GridRecord(), restored;
  record.worldPointSystem = static_cast<CoordinateSystemValue>(9);
  record.fiducialValues.AppendToTable(9);
  ASSERT_EQ(
      Restore(Saved([&](CExchangeStream& stream) { SavePointRecord(record, stream, kBase); }), restored),
      RecordRestoreStatus::Restored);
  EXPECT_EQ(restored.worldPointSystem, record.worldPointSystem);
  EXPECT_EQ(restored.fiducialValues, record.fiducialValues);

  CalibrationPointRecord list;
  const test::Bytes bytes = Saved([](CExchangeStream& stream) {
    WriteInteger(stream, 1, kBase + 40);
    // Only the low 32 bits are used: 2^32 + 2 is read as 2, the point list.
    WriteInteger(stream, (int64_t{1} << 32) + 2, kBase + 60);
    for (int32_t tag = 41; tag <= 44; ++tag)
      WriteDoubleArray(stream, std::vector<double>{static_cast<double>(tag)}, kBase + tag);
  });
  ASSERT_EQ(Restore(bytes, list), RecordRestoreStatus::Restored);
  EXPECT_EQ(list.source, RecordSource::PointList);
  // Items 43 and 44 hold world x and y in separate arrays, each filled with its own tag number
  // here, so a swap would show.
  EXPECT_THAT(list.worldPoints, ElementsAre(Point2d{43, 44}));
}

TEST(PointRecord, ReadsEveryGridItemThoughOneIsMissing) {
  const test::Bytes bytes = Saved([](CExchangeStream& stream) {
    WriteInteger(stream, 0, kBase + 40);
    WriteInteger(stream, 1, kBase + 60);
    WriteDouble(stream, 2, kBase + 4);  // the first, 3, is missing
    WriteInteger(stream, 7, kBase + 7);
    WriteInteger(stream, Q_CHESSBOARD_GRID, kBase + 33);
    WriteInteger(stream, Q_UNIT_MM, kBase + 91);
  });
  CalibrationPointRecord record;
  // The status reports the missing item, but reading goes on: items present are stored, and the
  // row count, whose item 6 is also absent, keeps its default.
  EXPECT_EQ(Restore(bytes, record), RecordRestoreStatus::Damaged);
  EXPECT_EQ(record.gridOffsetY, 2);
  EXPECT_EQ(record.rowCount, GridParameters::kDefaultCount);
  EXPECT_EQ(record.columnCount, 7);
  EXPECT_EQ(record.gridType, GridKind::Chessboard);
  EXPECT_EQ(record.unitCode, Q_UNIT_MM);
}

TEST(CoordinateSystemItems, BeforeVersion9AreTranslationsAndOneAngle) {
  CoordinateSystemBlock block = GridRecord().coordinateSystems;
  SetRelativeSystemFromTranslationAndAngle(block, {{4, 5, 6}, 30});
  // The flag decides the sign of the stored angle, 30 as it is or as 360 - 30 = 330, so loading
  // needs the same flag as saving to get the pose back.
  for (const bool flipped : {false, true}) {
    const test::Bytes bytes =
        Saved([&](CExchangeStream& stream) { SaveCoordinateSystems(block, stream, 7936, 0, flipped); }, 8.5);
    CMemoryExchangeStream stream = ReadStream(bytes);
    // Items 10 to 12 hold the Tool translation and 13 to 15 the Relative one, followed by the
    // angle.
    EXPECT_EQ(ReadDouble(stream, 12), 3);
    EXPECT_EQ(ReadDouble(stream, 13), 4);
    EXPECT_NEAR(ReadDouble(stream, 16).value_or(0), flipped ? 30 : 330, 1e-9);

    CoordinateSystemBlock loaded;
    ASSERT_TRUE(LoadCoordinateSystems(loaded, stream, 7936, 0, flipped));
    // Bits 1 and 2, for Relative and Tool. The rotation of Tool has no item, so it comes back as
    // the identity.
    EXPECT_EQ(loaded.definedSystems, 3);
    EXPECT_TRUE(PosesNearlyEqual(loaded.Pose(Relative), block.Pose(Relative), 1e-9));
    EXPECT_TRUE(PosesEqual(loaded.Pose(Tool), {kIdentityRotation, {1, 2, 3}}));
  }
}

TEST(ModelSettings, SurviveARecalibrationAndComeFromAStreamAsTheyStand) {
  CCalibrationContext context(Q_HOST_SYSTEM);
  RecreateCalibrationModel(context, CalibrationMode::Camera);
  context.model->GetSettings()->outlierCount = 7;
  // Making the model again in the same mode must carry over the changed count.
  RecreateCalibrationModel(context, CalibrationMode::Camera);
  // This reference stays in use after RestoreSettings(), which therefore has to fill the same
  // object in place.
  const Model3dSettings& settings = *context.model->GetSettingsReadOnly();
  EXPECT_EQ(settings.outlierCount, 7);

  // Those that are stored come as they stand, the others as their defaults.
  const test::Bytes some = Saved([](CExchangeStream& stream) {
    WriteInteger(stream, Q_LINEAR_STAGES, 76);
    WriteInteger(stream, 12, 78);
    WriteDouble(stream, 1.5, 86);
  });
  CMemoryExchangeStream stream = ReadStream(some);
  EXPECT_TRUE(context.model->RestoreSettings(stream));
  EXPECT_EQ(settings.poseMethod, PoseMethod::LinearStages);
  EXPECT_EQ(settings.fixedIterationCount, 12);
  EXPECT_EQ(settings.fixedSampleSize, 6);
  // Not in the stream, so the earlier 7 gives way to the default.
  EXPECT_EQ(settings.outlierCount, 0);
  EXPECT_EQ(settings.confidencePercent, 99);
  EXPECT_EQ(settings.outlierThreshold, 1.5);

  // A value that its control refuses is no setting that was saved.
  const std::pair<int32_t, double> refused[] = {{76, 3}, {78, 0}, {79, -5}, {83, 100}, {86, 0}};
  for (const auto& [tag, value] : refused) {
    // Items 83 and 86 are real numbers and the others integers; each is written in its own type,
    // so that the refusal comes from the value.
    const test::Bytes bytes = Saved([&](CExchangeStream& out) {
      if (tag == 83 || tag == 86)
        WriteDouble(out, value, tag);
      else
        WriteInteger(out, static_cast<int64_t>(value), tag);
    });
    CMemoryExchangeStream damaged = ReadStream(bytes);
    EXPECT_FALSE(context.model->RestoreSettings(damaged)) << tag;
  }
}

}  // namespace
}  // namespace qvl::cal
