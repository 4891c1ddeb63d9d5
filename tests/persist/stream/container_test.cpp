/*
 * Exercises exchange streams in memory and in files: a layout word, then items of tag, length and
 * value, closed by the end tag -1. Most expectations rest on TwoItems, written through WriteStream
 * and read back, while blocks put together by hand or patched at known offsets cover what the
 * writer does not produce. The file tests compare against the bytes of a memory stream with the
 * same format and items. They also check what remains on disk when writing fails.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "foundation/exceptions.h"
#include "persist/stream/file_stream.h"
#include "persist/stream/stream_items.h"
#include "persist/stream/stream_sequences.h"
#include "stream_bytes.h"
#include "support/temporary_directory.h"

namespace qvl::cal {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const StreamFormat kCalibration = {.typeName = "QVLCAL EXCHANGE STREAM"};
// The layout word takes 4 bytes and the header items 20, 20, 20, 40, 20 and 43, which adds up to
// 167.
constexpr size_t kFirstItem = 167;  // behind a 64-bit header with that type name

void NoItems(CExchangeStream&) {}

// Each item takes 20 bytes in the 64-bit layout. Other tests count on the integer 11 under tag 1
// and the double 2.5 under tag 2.
void TwoItems(CExchangeStream& stream) {
  WriteInteger(stream, 11, 1);
  WriteDouble(stream, 2.5, 2);
}

// Field is the type of the lengths, counts and sizes, 8 bytes wide or 4. Tags stay at 4 bytes and
// versions at 8 in both layouts.
template <typename Field>
Bytes ExpectedEmptyStream(uint32_t layoutWord, Field totalSize, double version) {
  constexpr Field kWidth = sizeof(Field);
  StreamBytes expected;
  expected.Put(layoutWord);
  expected.Put(-5).Put(kWidth).Put(totalSize);
  expected.Put(-3).Put(kWidth).Put(Field{0x22222222});
  expected.Put(-2).Put(Field{8}).Put(10.2);
  // A text item holds a count and then the characters, so its length is the width of the count
  // plus 20, where the 20 includes the NUL.
  expected.Put(-4).Put(kWidth + 20).Put(Field{20}).Text("QVL EXCHANGE STREAM");
  expected.Put(-6).Put(Field{8}).Put(version);
  expected.Put(-7).Put(kWidth + 23).Put(Field{23}).Text("QVLCAL EXCHANGE STREAM");
  return expected.Put(-1).bytes;
}

TEST(ExchangeStream, WritesTheHeaderByteForByte) {
  // The 4 added to each size is the end tag. The narrow header is 40 bytes shorter, because ten
  // fields shrink by 4 bytes each: six lengths, two counts, the total size and the format word.
  EXPECT_EQ(WriteStream(kCalibration, NoItems), ExpectedEmptyStream<int64_t>(0x98765432, 167 + 4, 10.2));
  EXPECT_EQ(WriteStream({kCalibration.typeName, 8.5}, NoItems),
            ExpectedEmptyStream<int32_t>(0x87654321, 127 + 4, 8.5));
}

TEST(ExchangeStream, TheVersionDecidesTheLayout) {
  const struct {
    double asked, stored;
    bool narrow;
  } cases[] = {{8.2, 7.0, true}, {8.4, 8.4, true}, {9.0, 9.0, false}, {Q_DEFAULT, 10.2, false}};
  for (const auto& [asked, stored, narrow] : cases) {
    const Bytes block = WriteStream({.version = asked}, TwoItems);
    CMemoryExchangeStream stream = ReadStream(block);
    EXPECT_EQ(stream.version(), stored);
    EXPECT_EQ(stream.has32BitLayout(), narrow);
    EXPECT_EQ(stream.GetStreamSize(), std::ssize(block));
    EXPECT_EQ(ReadDouble(stream, 2), 2.5);
    EXPECT_EQ(ReadInteger(stream, 1), 11);
  }
}

TEST(ExchangeStream, RefusesAnotherTypeButAcceptsAnUnnamedOne) {
  const Bytes other = WriteStream({.typeName = "OTHER"}, NoItems);
  // The error object is compared by address, so it has to be the shared static exception and not
  // an equal copy.
  EXPECT_EQ(ReadStream(other, kCalibration).GetErrorObject(), &xGeneric::kStatic<xGeneric::CWrongStreamType>);
  EXPECT_EQ(ReadStream(other).typeName(), "OTHER");
  EXPECT_FALSE(ReadStream(WriteStream({}, NoItems), kCalibration).failed());
}

TEST(ExchangeStream, ReadsTheFirstItemOfARepeatedTagAndEverythingAfterIt) {
  const Bytes block = WriteStream({}, [](CExchangeStream& stream) {
    WriteInteger(stream, 99, 1);
    TwoItems(stream);
  });
  CMemoryExchangeStream stream = ReadStream(block);
  EXPECT_EQ(ReadInteger(stream, 1), 99);
  EXPECT_EQ(ReadDouble(stream, 2), 2.5);

  // The same as some other writer might have made it, with the repeat in the middle.
  StreamBytes bytes;
  bytes.Put(0x98765432).Put(-5).Put(8L).Put(0L).Put(-3).Put(8L).Put(0x22222222L).Put(-2).Put(8L).Put(10.2);
  bytes.Put(-4).Put(28L).Put(20L).Text("QVL EXCHANGE STREAM");
  bytes.Put(1).Put(8L).Put(99L).Put(1).Put(8L).Put(7L).Put(2).Put(8L).Put(2.5).Put(-1);
  // The total size was put in as 0 because it is not known until the end. It lies at byte 16,
  // behind the layout word, the tag and the length: 4 + 4 + 8.
  const Bytes made = Patched(bytes.bytes, 16, std::ssize(bytes.bytes));
  CMemoryExchangeStream repeated = ReadStream(made);
  EXPECT_EQ(ReadInteger(repeated, 1), 99);
  EXPECT_EQ(ReadDouble(repeated, 2), 2.5);
  EXPECT_FALSE(repeated.failed());
}

// A legacy stream has no header items: its items follow a first word and a name. One read without
// a legacy name is accepted, but asking for a different name fails.
TEST(ExchangeStream, WritesAndReadsLegacyStreams) {
  const Bytes written = WriteStream({.legacyName = "old"}, TwoItems);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), StreamBytes().Put(0x22222222).Text("old").bytes);
  EXPECT_EQ(ReadStream(written).GetStreamSize(), std::ssize(written));
  EXPECT_TRUE(ReadStream(written, {.legacyName = "new"}).failed());

  // Builds a stream with 4-byte lengths under another first word. A name of 510 characters is the
  // longest accepted; 511, or 512 bytes with the NUL, is refused.
  const auto headerless = [](size_t nameLength) {
    return StreamBytes()
        .Put(0x55555555)
        .Text(std::string(nameLength, 'n'))
        .Put(1)
        .Put(4)
        .Put(-7)
        .Put(-1)
        .bytes;
  };
  const Bytes block = headerless(510);
  // No size is passed, so the stream has to find its own end from the items.
  CMemoryExchangeStream stream(block.data(), std::nullopt);
  EXPECT_TRUE(stream.isLegacy());
  EXPECT_EQ(stream.version(), 7.0);
  EXPECT_EQ(stream.GetStreamSize(), std::ssize(block));
  EXPECT_EQ(ReadInteger(stream, 1), -7);
  // There is no item with tag 2 here, and in this legacy stream its absence lets any type name
  // pass.
  EXPECT_TRUE(CheckTypeNameItem(stream, "anything", 2));
  EXPECT_TRUE(ReadStream(headerless(511)).failed());
}

// The good block has 211 bytes: 167 of header, two items of 20 and the end tag. A length of -12 in
// the first item leads from byte 179 back to 167, so a walk that followed it would never finish.
// An end tag at 167 contradicts the total size in the header.
TEST(ExchangeStream, RefusesDamagedContainersWhetherOrNotTheirSizeIsKnown) {
  const Bytes good = WriteStream(kCalibration, TwoItems);
  const struct {
    const char* damage;
    Bytes block;
    StreamError error;
  } cases[] = {
      {"no layout word", Patched(good, 0, 0), StreamError::TransferFailed},
      {"total size 0", Patched(good, 16, 0), StreamError::CannotOpen},
      {"format word", Patched(good, 36, 0x22222223), StreamError::CannotOpen},
      {"magic text", Patched(good, 84, 'X'), StreamError::CannotOpen},
      {"length that leads back", Patched(good, kFirstItem + 4, int64_t{-12}), StreamError::TransferFailed},
      {"length beyond the end", Patched(good, kFirstItem + 4, INT64_MAX), StreamError::TransferFailed},
      {"early end tag", Patched(good, kFirstItem, -1), StreamError::CannotOpen},
      {"no end tag", Patched(good, good.size() - 4, 3), StreamError::TransferFailed},
  };
  for (const auto& [damage, block, error] : cases) {
    EXPECT_EQ(ReadStream(block).error(), error) << damage;
    // Without a size from the caller the same damage must give the same error, so these checks
    // cannot lean on the size of the block.
    EXPECT_EQ(CMemoryExchangeStream(block.data(), std::nullopt).error(), error) << damage;
  }
  // Every shorter piece is refused, from no bytes up to 210, where just the last byte of the end
  // tag is missing.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_TRUE(ReadStream(Bytes(good.begin(), good.begin() + size)).failed()) << size;
}

// A header of the 64-bit layout in which the versions are doubles of 8 bytes, floats of 4, or absent (0).
Bytes HandMadeHeader(int64_t libraryVersionSize, int64_t streamVersionSize) {
  // A size other than 8 or 4 writes nothing at all, which is how a version is left out.
  const auto version = [](StreamBytes& bytes, int32_t tag, int64_t size, double value) {
    if (size == sizeof(double))
      bytes.Put(tag).Put(size).Put(value);
    else if (size == sizeof(float))
      bytes.Put(tag).Put(size).Put(static_cast<float>(value));
  };
  StreamBytes bytes;
  bytes.Put(0x98765432).Put(-5).Put(8L).Put(0L).Put(-3).Put(8L).Put(0x22222222L);
  version(bytes, -2, libraryVersionSize, 10.2);
  bytes.Put(-4).Put(28L).Put(20L).Text("QVL EXCHANGE STREAM");
  version(bytes, -6, streamVersionSize, 9.5);
  // The length 13 covers the count of 8 bytes and the 5 bytes of the text with its NUL.
  bytes.Put(-8).Put(13L).Put(5L).Text("note").Put(-1);
  return Patched(bytes.bytes, 16, std::ssize(bytes.bytes));
}

// A library version that is missing or short keeps the stream from opening. The stream version is
// optional: without it the version is 7.0, and a short one reports BadLength but still leaves 7.0.
TEST(ExchangeStream, ChecksEachVersionOfTheHeaderByItsOwnRule) {
  const struct {
    const char* header;
    Bytes block;
    StreamError error;
    double version;
  } cases[] = {
      {"complete", HandMadeHeader(8, 8), StreamError::None, 9.5},
      {"without a stream version", HandMadeHeader(8, 0), StreamError::None, 7.0},
      {"with a short stream version", HandMadeHeader(8, 4), StreamError::BadLength, 7.0},
      {"without a library version", HandMadeHeader(0, 8), StreamError::CannotOpen, 0},
      {"with a short library version", HandMadeHeader(4, 8), StreamError::CannotOpen, 0},
  };
  for (const auto& [header, block, error, version] : cases) {
    const CMemoryExchangeStream stream = ReadStream(block);
    EXPECT_EQ(stream.error(), error) << header;
    // A stream that did not open has no version worth comparing, so the 0 in those rows is only a
    // filler.
    if (error != StreamError::CannotOpen) {
      EXPECT_EQ(stream.version(), version) << header;
    }
  }
  EXPECT_EQ(ReadStream(HandMadeHeader(8, 8)).text(), "note");
}

// A reader takes the total size and every length as a signed 32-bit field there.
TEST(ExchangeStream, TheNarrowLayoutRefusesToGrowPastTwoGigabytes) {
  for (const double version : {8.5, 9.0}) {
    CMemoryExchangeStream sizer(nullptr, 0, StreamAccessMode::SizeOnly, {.version = version});
    // Subtracts the current size, the new item's tag of 4 bytes and its length and count fields,
    // so that the item brings the total to exactly INT32_MAX. SizeOnly needs neither a block nor
    // data, which is why null will do for both.
    const int64_t room = INT32_MAX - sizer.GetStreamSize() - 4 - 2 * sizer.fieldWidth();
    detail::WriteCountedItem(sizer, nullptr, room, 1, 1, StreamDirection::OwnMode);
    EXPECT_FALSE(sizer.failed()) << version;
    EXPECT_EQ(sizer.GetStreamSize(), INT32_MAX) << version;
    // Even an empty item needs a tag, a length and a count, 12 bytes in the narrow layout, and so
    // goes past the limit there. The wide layout carries on.
    detail::WriteCountedItem(sizer, nullptr, 0, 1, 2, StreamDirection::OwnMode);
    EXPECT_EQ(sizer.error(), version < 9 ? StreamError::BadLength : StreamError::None) << version;
  }
}

TEST(ExchangeStream, NeverWritesPastABlockOfKnownSize) {
  // One byte is missing, so both items fit but the end tag does not. The failure has to show in
  // Close at the latest.
  Bytes block(WriteStream({}, TwoItems).size() - 1);
  CMemoryExchangeStream stream(block.data(), block.size(), StreamAccessMode::Write);
  TwoItems(stream);
  EXPECT_FALSE(stream.Close());
}

TEST(ExchangeStream, AnUpdateInMemoryEndsWithTheEndTagAndKnowsItsSize) {
  const Bytes saved = WriteStream(kCalibration, TwoItems);
  Bytes block = saved;
  block.resize(saved.size() + 20);  // room for one more integer: tag, length and value
  {
    // The size passed is the room in the block, 231 bytes, while the stream inside it still ends
    // at 211. The new item takes the place of the old end tag at 207, and Close must leave a new
    // one at 227.
    CMemoryExchangeStream update(block.data(), block.size(), StreamAccessMode::Update, kCalibration);
    int64_t next = ReadInteger(update, 1).value() + 1;
    // An update both reads and writes, so the call names its direction.
    EXPECT_TRUE(StreamInteger(update, next, 3, StreamDirection::Write));
    EXPECT_TRUE(update.Close());
    EXPECT_EQ(update.GetStreamSize(), std::ssize(block));
  }
  CMemoryExchangeStream stream = ReadStream(block);
  EXPECT_EQ(ReadInteger(stream, 3), 12);
  EXPECT_EQ(ReadDouble(stream, 2), 2.5);
  EXPECT_FALSE(stream.failed());
}

class FileStream : public testing::Test {
 protected:
  static bool Save(const fs::path& path) {
    // The result of opening is not looked at here. Save relies on Close to return false for a path
    // that could not be opened as well as for a failed write.
    CFileExchangeStream stream(path, StreamAccessMode::Write, kCalibration);
    TwoItems(stream);
    return stream.Close();
  }

  // Members are initialised in the order of their declaration, so the folder has to come before
  // the path made from it.
  test::TemporaryDirectory folder_;
  const fs::path path_ = folder_ / "stream";
  const Bytes earlier_ = {1, 2, 3};
  const Bytes saved_ = WriteStream(kCalibration, TwoItems);
};

TEST_F(FileStream, HoldsTheBytesOfAMemoryStreamAndCanBeAddedTo) {
  ASSERT_TRUE(Save(path_));
  EXPECT_EQ(test::ReadFile(path_), saved_);
  {
    // Nothing calls Close here: leaving the scope must complete the file before it is loaded again
    // below.
    CFileExchangeStream update(path_, StreamAccessMode::Update);
    int64_t next = ReadInteger(update, 1).value() + 1;
    EXPECT_TRUE(StreamInteger(update, next, 3, StreamDirection::Write));
  }
  CMemoryExchangeStream stream = CMemoryExchangeStream::LoadFileIntoMemoryStream(path_);
  EXPECT_EQ(ReadInteger(stream, 3), 12);
  EXPECT_EQ(ReadDouble(stream, 2), 2.5);
}

TEST_F(FileStream, RefusesWhatIsNoStreamFileWithoutBlocking) {
  test::WriteFile(folder_ / "text", Bytes(20, 'x'));
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. A reader
  // that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  for (const char* name : {"missing", "text", "pipe", "."}) {
    const CFileExchangeStream stream(folder_ / name, StreamAccessMode::Read);
    EXPECT_EQ(stream.error(), StreamError::CannotOpen) << name;
    EXPECT_EQ(stream.GetErrorObject(), &xGeneric::kStatic<xGeneric::CFileErrorOrInvalidStream>);
  }
  EXPECT_FALSE(Save(folder_ / "missing/stream"));
  EXPECT_FALSE(Save(folder_.path()));
}

TEST_F(FileStream, AFailedWriteLeavesTheEarlierFileAndNothingElse) {
  test::WriteFile(path_, earlier_);
  {
    // Allows one byte less than the stream needs, so the write fails at its very end. The scope
    // lifts the shortage before the next case.
    const test::FullDisk full(std::ssize(saved_) - 1);
    EXPECT_FALSE(Save(path_));
  }
  // The exception destroys the stream before Close is called, and an unfinished stream must not
  // replace the file.
  EXPECT_ANY_THROW({
    const CFileExchangeStream interrupted(path_, StreamAccessMode::Write);
    throw std::bad_alloc();
  });
  EXPECT_EQ(test::ReadFile(path_), earlier_);
  // The count of 1 is the earlier file itself, so neither failure may leave a partial file beside
  // it.
  EXPECT_EQ(test::CountFiles(folder_.path()), 1);
}

TEST_F(FileStream, ReplacesTheTargetOfALinkAndKeepsItsPermissions) {
  // The link's relative target is resolved from the folder that holds it, so it names path_, which
  // does not exist yet. The first save has to create it through the link.
  fs::create_symlink("stream", folder_ / "link");
  ASSERT_TRUE(Save(folder_ / "link"));  // while it still dangles
  test::WriteFile(path_, earlier_);
  fs::permissions(path_, static_cast<fs::perms>(0640));

  // Writing a new file over the name given would replace the link and lose the mode 0640. The
  // checks below require the link to remain and its target to have the new bytes with the old
  // mode.
  ASSERT_TRUE(Save(folder_ / "link"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
  EXPECT_EQ(test::ReadFile(path_), saved_);
  EXPECT_EQ(fs::status(path_).permissions(), static_cast<fs::perms>(0640));
}

}  // namespace
}  // namespace qvl::cal
