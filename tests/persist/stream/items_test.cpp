/*
 * Round-trips stream items through memory, checking the stored bytes, the values read back and the
 * reaction to damaged input. WriteStream runs a lambda of item calls to make a block and
 * ReadStream reopens it. The Stream functions work in both directions, so one list of calls can
 * serve as writer and reader, with the stream's mode deciding which. Most tests use the wide
 * layout or both layouts, and items are found again by the tag they were written under. The damage
 * tests put raw bytes under a tag and read them as another kind of item.
 */
#include "foundation/id_holder.h"
#include "foundation/wide_string.h"
#include "numeric/dense_matrix.h"
#include "persist/stream/stream_images.h"
#include "persist/stream/stream_items.h"
#include "persist/stream/stream_sequences.h"
#include "stream_bytes.h"
#include "support/api_test.h"

namespace qvl::cal {
namespace {

using test::Bytes;

// Selects the layout with 32-bit length and count fields; the default format below selects 64-bit
// ones.
const StreamFormat kNarrow = {.version = 8.5};
const StreamFormat kWide = {};

// The bytes of the items alone.
Bytes Payload(const StreamFormat& format, const std::function<void(CExchangeStream&)>& items) {
  // An empty stream is a header followed by a 4-byte end tag. Dropping those four bytes from its
  // size gives the header's length, and dropping them from the block leaves just what the items
  // wrote.
  const Bytes block = WriteStream(format, items);
  const size_t headerSize = WriteStream(format, [](CExchangeStream&) {}).size() - 4;
  return Bytes(block.begin() + headerSize, block.end() - 4);
}

// Holds one member for each kind of item in the round trip. A new kind needs a member here, a call
// with an unused tag in Stream and a value in `full` below.
struct EveryKind {
  int64_t integer = 0;
  int32_t signed32 = 0;
  uint32_t unsigned32 = 0;
  uint8_t unsigned8 = 0;
  float fixed = 0;
  double real = 0;
  std::string narrow;
  CQVLString wide;
  std::vector<double> doubles;
  std::vector<int32_t> integers32;
  std::vector<int64_t> integers64;
  CTable1D<int16_t> shorts;
  CTable1D<Point2d> points;

  // Compares member by member, so a new member joins the check without further code.
  bool operator==(const EveryKind&) const = default;

  // Writes or reads, depending on the stream. The && chain stops at the first item that returns
  // false, so a true result means that all thirteen tags were handled.
  bool Stream(CExchangeStream& stream) {
    return StreamInteger(stream, integer, 1) && StreamNarrowInteger(stream, signed32, 2) &&
           StreamNarrowInteger(stream, unsigned32, 3) && StreamNarrowInteger(stream, unsigned8, 4) &&
           StreamFixedValue(stream, fixed, 5) && StreamDouble(stream, real, 6) &&
           StreamNarrowString(stream, narrow, 7) && StreamString(stream, wide, 8) &&
           StreamDoubleArray(stream, doubles, 9) && StreamInt32Array(stream, integers32, 10) &&
           StreamInt64Array(stream, integers64, 11) && StreamWidenedTable(stream, shorts, 12) &&
           StreamTable(stream, points, 13);
  }
};

TEST(StreamItems, EveryKindComesBackInBothLayouts) {
  const EveryKind full = {-1,      INT32_MIN, UINT32_MAX,      200,        1.5f,
                          -0.1,    "abc",     u"Größe ∠",      {1.0, 2.0}, {-3, 4},
                          {-5, 6}, {-7, 800}, {{1, 2}, {3, 4}}};
  for (const StreamFormat& format : {kNarrow, kWide}) {
    // The second pair reads empty strings and lists into an object that is already full. It fails
    // if a reader appends to old contents or skips an item of no elements.
    for (const auto& [written, overwritten] : {std::pair(full, EveryKind()), std::pair(EveryKind(), full)}) {
      EveryKind source = written;
      EveryKind target = overwritten;
      const Bytes block = WriteStream(format, [&](CExchangeStream& stream) { source.Stream(stream); });
      // The block is opened with the default format even when it was written narrow, so the layout
      // has to come from the block itself.
      CMemoryExchangeStream stream = ReadStream(block);
      EXPECT_TRUE(target.Stream(stream));
      EXPECT_TRUE(target == written);
    }
  }
}

TEST(StreamItems, FieldsAndIntegersTakeTheWidthOfTheLayout) {
  const auto items = [](CExchangeStream& stream) {
    uint8_t small = 200;
    CTable1D<int16_t> shorts = {-2};
    WriteNarrowString(stream, "abcde", 1);
    StreamNarrowInteger(stream, small, 2);
    StreamWidenedTable(stream, shorts, 3);
  };
  // The expected bytes run tag, length, contents. "abcde" with its NUL is 6 bytes; a 4-byte count
  // makes the length 10, an 8-byte count 14. The small integer takes 1 byte here and 8 in the wide
  // layout, whereas the widened table stores 8-byte elements in both: 4 + 8 = 12 against 8 + 8 =
  // 16.
  StreamBytes narrow;
  narrow.Put(1).Put(10).Put(6).Text("abcde").Put(2).Put(1).Put(uint8_t{200}).Put(3).Put(12).Put(1).Put(-2L);
  StreamBytes wide;
  wide.Put(1).Put(14L).Put(6L).Text("abcde").Put(2).Put(8L).Put(200L).Put(3).Put(16L).Put(1L).Put(-2L);
  EXPECT_EQ(Payload(kNarrow, items), narrow.bytes);
  EXPECT_EQ(Payload(kWide, items), wide.bytes);
}

TEST(StreamItems, AnIntegerThatDoesNotFitIsFlaggedButIsNoError) {
  // The second value is 2^32, the smallest positive one whose low 32 bits are all zero.
  std::vector<int64_t> large = {1, 0x100000000};
  const auto items = [&](CExchangeStream& stream) {
    // EXPECT_NE on two bools demands opposites: the write must fail in the 32-bit layout and
    // succeed in the 64-bit one.
    EXPECT_NE(WriteInteger(stream, large[1], 1), stream.has32BitLayout());
    EXPECT_NE(StreamInt64Array(stream, large, 2), stream.has32BitLayout());
    EXPECT_EQ(stream.overflowed(), stream.has32BitLayout());
  };
  // A refused item leaves no bytes behind, not even its tag, and the stream still closes normally.
  EXPECT_EQ(Payload(kNarrow, items), Bytes());

  const Bytes block = WriteStream(kWide, items);
  CMemoryExchangeStream stream = ReadStream(block);
  int32_t value = 7;
  std::vector<int32_t> values;
  // The wide block holds both values whole. Reading them into 32-bit variables returns false and
  // sets the overflow flag, but the stream stays usable.
  EXPECT_FALSE(StreamNarrowInteger(stream, value, 1));
  EXPECT_EQ(value, 0);  // the low 32 bits
  EXPECT_FALSE(StreamInt32Array(stream, values, 2));
  EXPECT_TRUE(stream.overflowed());
  EXPECT_FALSE(stream.failed());
}

TEST(StreamItems, AnAbsentItemKeepsAValueAndEmptiesAList) {
  const Bytes block = WriteStream(kWide, [](CExchangeStream&) {});
  CMemoryExchangeStream stream = ReadStream(block);
  // A missing tag leaves a scalar as it was, so a caller can preset a default. A list is emptied
  // instead, and neither case puts the stream into the failed state.
  double value = 4;
  CTable1D<double> table = {1, 2};
  EXPECT_FALSE(StreamDouble(stream, value, 1));
  EXPECT_FALSE(StreamDoubleTable(stream, table, 1));
  EXPECT_EQ(value, 4);
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(stream.failed());
}

TEST(StreamItems, AnItemOfTheWrongShapeFailsTheStreamForGood) {
  using Reader = bool (*)(CExchangeStream&);
  // These lambdas capture nothing, which lets them convert to the plain function pointer type
  // Reader.
  const Reader real = [](CExchangeStream& stream) { return ReadDouble(stream, 1).has_value(); };
  const Reader text = [](CExchangeStream& stream) { return ReadNarrowString(stream, 1).has_value(); };
  const Reader list = [](CExchangeStream& stream) { return ReadDoubleArray(stream, 1).has_value(); };
  const Reader matrix = [](CExchangeStream& stream) {
    CDenseMatrix value;
    return StreamMatrix(stream, value, 1);
  };
  const Reader buffer = [](CExchangeStream& stream) {
    QVL_ID id = Q_NULL;
    return StreamImageBuffer(stream, id, 1);
  };
  // Several payloads are chosen so that careless arithmetic would accept them. A count of 2^61 + 1
  // doubles takes 2^64 + 8 bytes, which wraps to 8, exactly the length of the one double present.
  // A shape of 2^32 by 2^32 wraps to 0 elements, and -1 by -1 multiplies to 1. The image claims
  // 1000 by 1000 samples but brings one byte.
  const struct {
    const char* damage;
    Reader read;
    Bytes payload;
  } cases[] = {
      {"short double", real, StreamBytes().Put(1).bytes},
      {"text of count 0", text, StreamBytes().Put(0L).Text("a").bytes},
      {"text without a NUL", text, StreamBytes().Put(1L).Put('a').bytes},
      {"no room for a count", list, StreamBytes().Put(0).bytes},
      {"negative count", list, StreamBytes().Put(-1L).Put(1.0).bytes},
      {"count beyond the length", list, StreamBytes().Put(2L).Put(1.0).bytes},
      {"count whose size wraps round", list, StreamBytes().Put((1L << 61) + 1).Put(1.0).bytes},
      {"shape whose product wraps round", matrix, StreamBytes().Put(1L << 32).Put(1L << 32).Put(1.0).bytes},
      {"negative shape", matrix, StreamBytes().Put(-1L).Put(-1L).Put(1.0).bytes},
      {"image larger than its bytes", buffer,
       StreamBytes().Put(std::array<int64_t, 8>{4, 1000, 1000, 1, 8, 0, Q_IMAGE, 1}).Put('x').bytes},
  };
  // Each case is copied because the array is const and the copy gives a non-const data pointer.
  for (auto item : cases) {
    const Bytes block = WriteStream(kWide, [&](CExchangeStream& stream) {
      // The payload goes in raw under tag 1, followed by a sound integer under tag 2. That integer
      // must be unreadable afterwards, which shows that the error sticks to the stream and not
      // just to the bad item.
      StreamFixedValue(stream, item.payload.data(), std::ssize(item.payload), 1);
      WriteInteger(stream, 5, 2);
    });
    CMemoryExchangeStream stream = ReadStream(block);
    EXPECT_FALSE(item.read(stream)) << item.damage;
    EXPECT_EQ(stream.error(), StreamError::BadLength) << item.damage;
    EXPECT_EQ(ReadInteger(stream, 2), std::nullopt) << item.damage;
  }
}

TEST(StreamItems, ANegativeCountIsDamageEvenWhereTheLengthAgreesWithIt) {
  // Seven bytes of 0xFF and the end tag make a count field of -1, and (7 - 8) / -1 is one byte a character.
  Bytes ones(7, 0xFF);
  const Bytes block = WriteStream(
      kWide, [&](CExchangeStream& stream) { StreamFixedValue(stream, ones.data(), std::ssize(ones), 1); });
  CMemoryExchangeStream stream = ReadStream(block);
  EXPECT_EQ(ReadNarrowString(stream, 1), std::nullopt);
  EXPECT_EQ(stream.error(), StreamError::BadLength);
}

// Unequal sides make a swap of rows and columns visible: it would give 3 rows.
TEST(StreamItems, AMatrixKeepsItsShape) {
  const std::array elements = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  CDenseMatrix matrix(elements, 2, 3);
  const Bytes block = WriteStream(kNarrow, [&](CExchangeStream& stream) { StreamMatrix(stream, matrix, 1); });
  CMemoryExchangeStream stream = ReadStream(block);
  CDenseMatrix restored;
  ASSERT_TRUE(StreamMatrix(stream, restored, 1));
  EXPECT_EQ(restored.rows(), 2);
  EXPECT_TRUE(std::ranges::equal(restored.Elements(), elements));
}

TEST(StreamItems, ABufferComesBackWithItsKindTypeAndSamples) {
  for (const StreamFormat& format : {kNarrow, kWide}) {
    for (const int64_t type : {1 + Q_UNSIGNED, 16 + Q_SIGNED, 32 + Q_FLOAT}) {
      Bytes samples(5 * 3 * 3 * core::BytesPerSample(core::SampleType{type}));
      // Each byte becomes 0 or 1, being 1 where i % 7 is 1 or 6. Binary samples hold no other
      // values, so the same pattern comes back unchanged for each of the three types.
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i * i % 7 % 2;
      const CBufferIdHolder original(QbufCreate(Q_ARRAY, 5, 3, 3, type));
      QVL_ID id = original.heldId();
      QbufWrite(id, samples.data());

      const Bytes block =
          WriteStream(format, [&](CExchangeStream& stream) { StreamImageBuffer(stream, id, 1); });
      CMemoryExchangeStream stream = ReadStream(block);
      // Reading replaces `id` with that of a new buffer. `original` still owns the first one, and
      // `restored` takes over the second so that both are freed.
      ASSERT_TRUE(StreamImageBuffer(stream, id, 1));
      const CBufferIdHolder restored(id);
      ASSERT_EQ(std::tie(restored->kind, restored->type, restored->width, restored->height, restored->bands),
                std::tie(original->kind, original->type, original->width, original->height, original->bands));
      Bytes restoredSamples(samples.size());
      QbufRead(id, restoredSamples.data());
      EXPECT_EQ(restoredSamples, samples);
    }
  }
}

TEST(StreamItems, AnImagesCalibrationComesBackNamingTheContextThatTheReaderChooses) {
  const test::OwnedId written = test::NewContext(Q_UNIFORM_TRANSFORMATION);
  const test::OwnedId chosen = test::NewContext(Q_UNIFORM_TRANSFORMATION);
  const test::OwnedId source = test::NewImage();
  QcalUniform(written, 1, 2, 0.5, 0.25, 0, Q_DEFAULT);
  QcalAssociate(written, source, Q_DEFAULT);
  for (const StreamFormat& format : {kNarrow, kWide}) {
    const Bytes block = WriteStream(format, [&](CExchangeStream& stream) {
      StreamImageCalibration(stream, source, 1);
      WriteDouble(stream, 1.5, 2);
    });
    CMemoryExchangeStream stream = ReadStream(block);
    const test::OwnedId target = test::NewImage();
    // Tag 2 holds a double, so it can't be read as a calibration. The refusal must leave the
    // stream able to read tag 1 next.
    EXPECT_FALSE(StreamImageCalibration(stream, target, 2));
    // The image ends up naming `chosen`, although `written` was the context associated when the
    // item was stored.
    EXPECT_TRUE(StreamImageCalibration(stream, target, 1, true, chosen));
    EXPECT_TRUE(StreamImageCalibration(stream, target, 1));  // This one keeps what the image names.
    EXPECT_EQ(test::Inquire(target, Q_OWNING_CALIBRATION), chosen);
    EXPECT_EQ(test::Inquire(target, Q_UNITS_PER_PIXEL_Y), 0.25);
  }
}

TEST(StreamItems, BytesCanBeCopiedOrBorrowed) {
  Bytes bytes = {7, 8, 9};
  const Bytes block = WriteStream(kWide, [&](CExchangeStream& stream) { StreamVector(stream, bytes, 1); });
  CMemoryExchangeStream stream = ReadStream(block);

  std::unique_ptr<uint8_t[]> copy;
  int64_t count = 0;
  ASSERT_TRUE(StreamArray(stream, copy, count, 1));
  EXPECT_EQ(Bytes(&copy[0], &copy[count]), bytes);
  const std::span<const std::byte> borrowed = BorrowByteArray(stream, 1).value();
  // The borrowed span points into the block itself, at the 3 bytes before the 4-byte end tag, so
  // it is valid only while the block lives. The copy above has its own memory.
  EXPECT_EQ(static_cast<const void*>(borrowed.data()), &block[block.size() - 4 - 3]);
  EXPECT_EQ(borrowed.size(), 3);
}

TEST(StreamItems, AnObserverChangesWhatIsStoredAndWhatIsReadButNotTheWritersVariable) {
  struct Doubler : ItemObserver {
    void OnInteger(StreamTag, int64_t& value) override { value *= 2; }
    void OnDouble(StreamTag, double& value) override { value *= 2; }
  };
  int64_t integer = 3;
  double real = 5;
  const auto items = [&](CExchangeStream& stream) {
    // `items` runs three times, to size, write and read, each time on a new stream that needs its
    // own observer.
    stream.SetObserver(std::make_unique<Doubler>());
    StreamInteger(stream, integer, 1);
    StreamDouble(stream, real, 2);
  };
  const Bytes block = WriteStream(kWide, items);
  EXPECT_EQ(std::pair(integer, real), std::pair(3L, 5.0));
  CMemoryExchangeStream stream = ReadStream(block);
  items(stream);
  // Writing stores 6 and 10 while the variables stay 3 and 5. Reading doubles the stored values
  // again, giving 12 and 20.
  EXPECT_EQ(std::pair(integer, real), std::pair(12L, 20.0));
}

}  // namespace
}  // namespace qvl::cal
