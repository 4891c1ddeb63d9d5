#include <sys/resource.h>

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
    const rlimit limit = {kGibibyte, earlierLimit_.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
  }

 private:
  rlimit earlierLimit_ = {};
};

TEST_F(ShortOfMemory, BothReadersGiveAStatusForAHugePrivateBlock) {
  test::WriteWithLibTiff(path_, Samples::Random(4, 4, 1, 8), {.moreTags = [](TIFF* tiff) {
                           TIFFSetField(tiff, TIFFTAG_SOFTWARE, "placeholder");
                         }});
  QLibTiffHandler adapter(path_);
  ASSERT_EQ(adapter.ReadImageHeader(), Status::Ok);
  PatchEntry(Tag::Software, Part::Count, kGibibyte);
  std::filesystem::resize_file(path_, 2 * kGibibyte);  // It takes no room on the disk.

  EXPECT_FALSE(adapter.ReadPrivateHeader());
  EXPECT_EQ(adapter.status(), Status::OutOfMemory);
  CQVLImageFile file(path_);
  EXPECT_FALSE(file.ReadImageDirectory());
  EXPECT_EQ(file.status(), Status::OutOfMemory);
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

}  // namespace
}  // namespace qvl::cal::imagefile
