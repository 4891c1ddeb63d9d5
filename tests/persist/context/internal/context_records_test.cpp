// Record tables as long as the tags of a table can number them, which a peer's writer may fill.
#include <gmock/gmock.h>

#include "api/context/record_stream.h"
#include "persist/context/context_items.h"
#include "persist/context/context_stream.h"
#include "tests/persist/stream/stream_bytes.h"

namespace qvl::cal {
namespace {

// A record of no points, told apart from the others by its width alone.
CalibrationPointRecord Record(size_t index) {
  CalibrationPointRecord record;
  record.imageSizeX = static_cast<int64_t>(index);
  return record;
}

void MakeEmpty(CCalibrationContext& context) {
  RecreateCalibrationModel(context, CalibrationMode::Uniform);
  context.calibrationRecords.clear();
  context.displacementRecords.clear();
}

// The tables are written by hand, after the rest of an empty context.
test::Bytes StreamWithRecords(size_t calibrationRecords, size_t displacementRecords) {
  CCalibrationContext context(Q_HOST_SYSTEM);
  MakeEmpty(context);
  return WriteStream(ContextStreamFormat(), [&](CExchangeStream& stream) {
    WriteContextStream(context, stream);
    for (size_t index = 0; index < calibrationRecords; ++index)
      SavePointRecord(Record(index), stream, RecordTagBase(kCalibrationRecordsTagBase, index));
    for (size_t index = 0; index < displacementRecords; ++index)
      SavePointRecord(Record(index), stream, RecordTagBase(kDisplacementRecordsTagBase, index));
  });
}

void ExpectRecords(const CalibrationPointRecordTable& records, size_t count) {
  ASSERT_EQ(records.size(), count);
  for (size_t index = 0; index < count; ++index)
    ASSERT_EQ(records[index].imageSizeX, static_cast<int64_t>(index));
}

// Past the 32768th record the tags no longer fit a signed 32-bit number; the last that they can number
// ends the table, since the next would be the first again.
TEST(ContextRecords, AreReadUpToTheLastThatTheTagsNumber) {
  struct Case {
    size_t calibrationRecords;
    size_t displacementRecords;
  };
  for (const Case& tables : {Case{32768, 1}, Case{1, 32769}, Case{1, kMostRecords}}) {
    const test::Bytes bytes = StreamWithRecords(tables.calibrationRecords, tables.displacementRecords);
    ASSERT_FALSE(bytes.empty());
    CMemoryExchangeStream stream = ReadStream(bytes, ContextStreamFormat());
    CCalibrationContext context(Q_HOST_SYSTEM);
    ASSERT_EQ(ReadContextStream(context, stream), std::ssize(bytes));
    ExpectRecords(context.calibrationRecords, tables.calibrationRecords);
    ExpectRecords(context.displacementRecords, tables.displacementRecords);
  }
}

TEST(ContextRecords, AreWrittenWhileTheTagsNumberThem) {
  CCalibrationContext context(Q_HOST_SYSTEM);
  MakeEmpty(context);
  for (size_t index = 0; index < kMostRecords; ++index)
    context.calibrationRecords.push_back(Record(index));
  const test::Bytes bytes = WriteStream(
      ContextStreamFormat(), [&](CExchangeStream& stream) { WriteContextStream(context, stream); });
  ASSERT_FALSE(bytes.empty());
  CMemoryExchangeStream stream = ReadStream(bytes, ContextStreamFormat());
  CCalibrationContext restored(Q_HOST_SYSTEM);
  ASSERT_TRUE(ReadContextStream(restored, stream));
  ExpectRecords(restored.calibrationRecords, kMostRecords);

  // One more would take the first record's tags.
  context.calibrationRecords.push_back(Record(kMostRecords));
  CMemoryExchangeStream sizer(nullptr, 0, StreamAccessMode::SizeOnly, ContextStreamFormat());
  EXPECT_FALSE(WriteContextStream(context, sizer));
}

}  // namespace
}  // namespace qvl::cal
