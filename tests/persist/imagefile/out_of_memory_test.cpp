#include <sys/resource.h>

#include <fstream>
#include <string>

#include "persist/imagefile/private_block.h"
#include "tiff_testing.h"

namespace qvl::cal::imagefile {
namespace {

constexpr uint32_t kGibibyte = 1 << 30;

// While a test runs, no allocation of a gibibyte can succeed.
class ShortOfMemory : public TiffTest {
 protected:
  ShortOfMemory() { getrlimit(RLIMIT_DATA, &earlierLimit_); }
  ~ShortOfMemory() override { setrlimit(RLIMIT_DATA, &earlierLimit_); }

  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
    GTEST_SKIP() << "A sanitizer would end the process where an allocation fails.";
#endif
    LimitData(kGibibyte);
  }

  void LimitData(rlim_t bytes) {
    const rlimit limit = {bytes, earlierLimit_.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
  }

  // What the process holds already counts against the limit.
  static rlim_t HeldData() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmData:"))
        return std::stoull(line.substr(line.find_first_of("0123456789"))) * 1024;
    }
    ADD_FAILURE() << "No VmData line";
    return 0;
  }

 private:
  rlimit earlierLimit_ = {};
};

// The block's lack of memory is reported beside it, and leaves the reader fit to read the pixels.
TEST_F(ShortOfMemory, BothReadersReportAHugePrivateBlockInTheirErrorOutputs) {
  const Samples image = Samples::Random(4, 4, 1, 8);
  test::WriteWithLibTiff(
      path_, image, {.moreTags = [](TIFF* tiff) { TIFFSetField(tiff, TIFFTAG_SOFTWARE, "placeholder"); }});
  QLibTiffHandler adapter(path_);
  ASSERT_EQ(adapter.ReadImageHeader(), Status::Ok);
  PatchEntry(Tag::Software, Part::Count, kGibibyte);
  std::filesystem::resize_file(path_, 2 * kGibibyte);  // It takes no room on the disk.

  BlockReadError error;
  EXPECT_FALSE(adapter.ReadPrivateHeader(error));
  EXPECT_EQ(error, kNoMemoryForBlock);
  EXPECT_EQ(adapter.InquireImageFile(Inquiry::Parameter1, error), -1);
  EXPECT_EQ(error, kNoMemoryForBlock);
  EXPECT_EQ(adapter.InquireImageFile(Inquiry::HasCalibration, error), 0);
  EXPECT_EQ(error, kNoMemoryForBlock);
  EXPECT_EQ(adapter.InquireImageFile(Inquiry::Width, error), 4);
  EXPECT_EQ(error, BlockReadError());
  EXPECT_EQ(adapter.status(), Status::Ok);
  ByteTable pixels(4 * 4);
  EXPECT_EQ(adapter.ReadMonochrome(pixels.data(), {4, 4, 4}), ReadStart::Begun);
  EXPECT_EQ(adapter.status(), Status::Ok);
  EXPECT_EQ(pixels, image.Planes(4));

  // Loading the directory takes the value in; only a skipped one waits for the block to be read.
  CQVLImageFile loading(path_);
  EXPECT_FALSE(loading.ReadImageDirectory());
  EXPECT_EQ(loading.status(), Status::OutOfMemory);
  CQVLImageFile file(path_);
  ASSERT_TRUE(file.AddSkippedTagRange(Tag::Software, Tag::Software) && file.ReadImageDirectory());
  EXPECT_FALSE(file.ReadImageFilePrivateHeader(error));
  EXPECT_EQ(error, kNoMemoryForBlock);
  EXPECT_EQ(file.InquireImageFileValue(Inquiry::Parameter1, error), -1);
  EXPECT_EQ(error, kNoMemoryForBlock);
  EXPECT_EQ(file.InquireImageFileValue(Inquiry::Width, error), 4);
  EXPECT_EQ(error, BlockReadError());
  EXPECT_EQ(file.status(), Status::Ok);
}

// Entries may all point at the same bytes. A file of 64 MiB whose 40 entries each claim all of it would take
// 2.5 GiB, where a reader holds no more than twice the file and keeps the rest of the memory free.
TEST_F(ShortOfMemory, EntriesThatEachClaimTheWholeFileTakeNoMoreThanTwiceItsSize) {
  constexpr uint32_t kFileSize = 64 << 20;
  constexpr uint16_t kEntries = 40;
  ByteTable file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto append = [&file](auto value) {
    file.resize(file.size() + sizeof value);
    std::memcpy(&file[file.size() - sizeof value], &value, sizeof value);
  };
  append(kEntries);
  for (uint16_t entry = 0; entry < kEntries; ++entry) {
    append(static_cast<uint16_t>(1000 + entry));
    append(static_cast<uint16_t>(FieldType::Byte));
    append(kFileSize);
    append(uint32_t{0});
  }
  append(uint32_t{0});
  test::WriteFile(path_, file);
  std::filesystem::resize_file(path_, kFileSize);

  CQVLImageFile reader(path_);
  EXPECT_FALSE(reader.ReadImageDirectory());
  EXPECT_EQ(reader.status(), Status::OutOfMemory);
  const std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[size_t{3} * kGibibyte / 4]);
  EXPECT_TRUE(room);
}

TEST_F(ShortOfMemory, BothWritersGiveAStatusAndLeaveNoFile) {
  EXPECT_EQ(CQVLImageFile(path_, WriterOptions{.width = 1, .length = kGibibyte}).status(),
            Status::OutOfMemory);
  {
    QLibTiffHandler adapter(path_, {.mode = OpenMode::Write});
    const uint8_t pixel = 0;
    ASSERT_TRUE(adapter.WriteImageHeader({.width = kGibibyte, .height = 1}));
    EXPECT_FALSE(adapter.WriteMonochrome(&pixel, DataKind::Bands, {1, 1, 1}));
    EXPECT_EQ(adapter.status(), Status::OutOfMemory);
  }
  EXPECT_EQ(test::CountFiles(folder_.path()), 0);
}

// The whole block is asked for, also where another format keeps only its text.
TEST_F(ShortOfMemory, BothWritersNeedRoomForTheWholeBlockInEveryFormat) {
  constexpr uint32_t kTableSize = 64 << 20;
  constexpr int64_t kPlainFormat = 4096;
  const TiffPrivateHeader header = {.table2 = ByteTable(kTableSize)};
  CQVLImageFile file(path_, WriterOptions{.width = 1, .length = 1});
  QLibTiffHandler adapter(folder_ / "adapter.tif", {.mode = OpenMode::Write});
  ASSERT_TRUE(file.ok() && adapter.WriteImageHeader({.width = 1, .height = 1}));

  LimitData(HeldData() + kTableSize / 2);
  EXPECT_FALSE(file.WriteImageFilePrivateHeader(header, kPlainFormat));
  EXPECT_FALSE(adapter.WritePrivateHeader(header, kPlainFormat));
  LimitData(kGibibyte);
  EXPECT_EQ(file.status(), Status::OutOfMemory);
  EXPECT_EQ(adapter.status(), Status::OutOfMemory);
}

}  // namespace
}  // namespace qvl::cal::imagefile
