// Other programs must be able to open what we export: tiffinfo reads every directory and complains about any
// field that does not follow the format. The library's own block rides in the Software tag, NULs and all, and
// libtiff says that it cuts such a text short; that one remark is expected.
#include <qvl/qvlio.h>

#include <cstdio>
#include <string>

#include "support/api_test.h"
#include "support/temporary_directory.h"

namespace qvl::test {
namespace {

struct Opinion {
  int status = -1;
  std::string text;
};

Opinion AskTiffInfo(const std::filesystem::path& path) {
  const std::string command = "tiffinfo -D '" + path.string() + "' 2>&1";
  Opinion opinion;
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr)
    return opinion;
  char line[512];
  while (std::fgets(line, sizeof line, output) != nullptr)
    opinion.text += line;
  opinion.status = pclose(output);
  const std::string expected =
      "TIFFFetchNormalTag: Warning, ASCII value for tag \"Software\" contains null byte";
  if (const size_t remark = opinion.text.find(expected); remark != std::string::npos)
    opinion.text.erase(remark, opinion.text.find('\n', remark) + 1 - remark);
  return opinion;
}

class TiffInfo : public ApiTest {
 protected:
  TemporaryDirectory folder_;
  const std::filesystem::path path_ = folder_ / "exported.tif";
};

TEST_F(TiffInfo, OpensEveryKindOfExportWithoutComplaint) {
  struct Case {
    int64_t bands;
    int64_t type;
    int64_t flags;
  };
  const Case cases[] = {{1, 1 + Q_UNSIGNED, Q_DEFAULT},
                        {1, 8 + Q_UNSIGNED, Q_DEFAULT},
                        {3, 16 + Q_UNSIGNED, Q_QVL},
                        {1, 32 + Q_FLOAT, Q_QVL},
                        {1, 8 + Q_UNSIGNED, Q_QVL + Q_WITH_CALIBRATION},
                        {3, 8 + Q_UNSIGNED, Q_QVL + Q_WITH_CALIBRATION}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bands << " bands of type " << c.type << ", flags " << c.flags);
    const OwnedId image(QbufCreate(Q_IMAGE, 37, 23, c.bands, c.type));
    if (c.flags & Q_WITH_CALIBRATION)
      QcalUniform(image, 1, 2, 0.5, 0.25, 0, Q_DEFAULT);
    QbufExport(path_.c_str(), image, c.flags);
    ASSERT_TRUE(NoError());

    const Opinion opinion = AskTiffInfo(path_);
    EXPECT_EQ(opinion.status, 0) << opinion.text;
    EXPECT_THAT(opinion.text, testing::HasSubstr("Image Width: 37 Image Length: 23"));
    EXPECT_THAT(opinion.text, testing::Not(testing::ContainsRegex("[Ee]rror|[Ww]arning|[Uu]nknown field")));
  }
}

}  // namespace
}  // namespace qvl::test
