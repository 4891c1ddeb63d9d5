/*
 * Checks file search, tree removal, URL recognition and process description against real files in
 * a temporary folder. MakeFile lays out a tree, the call under test runs on it, and Find or
 * FileExists shows what is left. The removal tests guard what lies outside the tree as much as
 * what is inside it.
 */
#include "platform/os/file_system.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "platform/os/find_file.h"
#include "platform/os/process_information.h"
#include "support/temporary_directory.h"

namespace qvl::os {
namespace {

namespace fs = std::filesystem;

class FileSystem : public testing::Test {
 protected:
  // Creates missing parent folders and writes five bytes, which the FileSize check relies on.
  // Permissions come last, because a file that is already read-only could not be opened for
  // writing.
  fs::path MakeFile(const fs::path& name, fs::perms permissions = fs::perms::owner_all) {
    fs::path path = folder_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "12345";
    fs::permissions(path, permissions);
    return path;
  }

  std::vector<std::string> Find(const std::string& pattern) {
    std::vector<std::string> names;
    FindFileIterator entry;
    for (bool found = entry.FindFirst(folder_ / pattern); found; found = entry.FindNext())
      names.push_back(entry.EntryName());
    // Shows that the loop stopped because the entries ran out and not because of some other error.
    EXPECT_TRUE(entry.LastErrorIsNoMoreFiles());
    return names;
  }

  test::TemporaryDirectory folder_;
};

TEST_F(FileSystem, FindsEntriesByWildcards) {
  using testing::UnorderedElementsAre;
  for (const char* name : {"a.qca", "bb.qca", "[a].qca", "sub/c.qca"})
    MakeFile(name);
  // The question mark stands for exactly one character, so "bb.qca" does not match.
  EXPECT_THAT(Find("?.qca"), UnorderedElementsAre("a.qca"));
  // Brackets are literal here: as a character set, "[a]*" would have found "a.qca" instead.
  EXPECT_THAT(Find("[a]*"), UnorderedElementsAre("[a].qca"));
  // Trailing separators of either kind are dropped, so the folder itself is found and not its
  // contents.
  EXPECT_THAT(Find("sub//"), UnorderedElementsAre("sub"));
  EXPECT_THAT(Find("sub/\\\\"), UnorderedElementsAre("sub"));
  EXPECT_THAT(Find("sub/*"), UnorderedElementsAre(".", "..", "c.qca"));
}

TEST_F(FileSystem, DescribesAnEntry) {
  const fs::path file = MakeFile(".locked", fs::perms::owner_read);
  FindFileIterator entry;
  ASSERT_TRUE(entry.FindFirst(file));
  EXPECT_EQ(entry.CurrentPath(), file);
  EXPECT_EQ(entry.FileSize(), 5);
  EXPECT_TRUE(entry.IsHidden() && entry.IsReadOnly() && !entry.IsDirectory() && !entry.IsLink());
  EXPECT_NEAR(entry.LastWriteTime(), std::time(nullptr), 600);
  EXPECT_TRUE(entry.ClearReadOnly());
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(entry.FindNext());
  // Once the search has run out, no entry is current and the path is empty.
  EXPECT_EQ(entry.CurrentPath(), "");
  EXPECT_TRUE(FileExists(file) && !DirectoryExists(file) && !FileExists(folder_.path()) && !FileExists(""));
}

TEST_F(FileSystem, RemovesATreeWithoutFollowingLinks) {
  const fs::path precious = MakeFile("outside/precious");
  // A folder really named "*" must be entered as that one folder and not expanded as a pattern.
  for (const char* name : {"tree/a.b", "tree/.hidden", "tree/*/deep/.c"})
    MakeFile(name);
  fs::create_directory_symlink(folder_ / "outside", folder_ / "tree/link");
  fs::create_symlink(folder_ / "nowhere", folder_ / "tree/dangling");
  fs::create_directory_symlink(folder_ / "outside", folder_ / "alias");

  EXPECT_TRUE(RemoveDirectoryTree(folder_ / "tree", false));
  // Even with the slash at the end, the link itself goes and the folder it points to stays.
  EXPECT_TRUE(RemoveDirectoryTree(folder_ / "alias/", false));
  EXPECT_THAT(Find("*"), testing::UnorderedElementsAre(".", "..", "outside"));
  EXPECT_TRUE(FileExists(precious));
  // A plain file is not a tree, even by force.
  EXPECT_FALSE(RemoveDirectoryTree(precious, true));
  EXPECT_FALSE(RemoveDirectoryTree("", false));
}

// Such a name could be read as a step out of the tree.
TEST_F(FileSystem, LeavesATreeThatHoldsANameWithTwoDotsOrADotBesideABackslash) {
  for (const char* name : {"a..b", "a\\.b", "a.\\b", "..."}) {
    const fs::path file = MakeFile(fs::path("tree/sub") / name);
    EXPECT_FALSE(RemoveDirectoryTree(folder_ / "tree", true)) << name;
    EXPECT_TRUE(FileExists(file)) << name;
    // With the odd name gone the same tree can be removed, which proves that the name alone was
    // the obstacle.
    fs::remove(file);
    EXPECT_TRUE(RemoveDirectoryTree(folder_ / "tree", true)) << name;
  }
}

TEST_F(FileSystem, RemovesReadOnlyFilesOnlyByForce) {
  const fs::path file = MakeFile("tree/sub/locked", fs::perms::owner_read);
  // Without write permission on the folder nothing can be unlinked from it, so force has to change
  // the folder as well as the file.
  fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(RemoveDirectoryTree(folder_ / "tree", false));
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(RemoveDirectoryTree(folder_ / "tree", true));
}

TEST(FileNames, RecognisesUrlsByTheirLowerCaseScheme) {
  EXPECT_TRUE(IsUrlName(u"ftps://a") && IsUrlName(u"http://"));
  EXPECT_FALSE(IsUrlName(u"HTTP://a") || IsUrlName(u"http:/a") || IsUrlName(u"file://a") ||
               IsUrlName(nullptr));
}

TEST(ProcessInformation, DescribesThisProcess) {
  const ProcessInformation process = GetProcessInformation();
  EXPECT_EQ(process.processId, getpid());
  EXPECT_EQ(process.fileName, u"os_test");
  EXPECT_TRUE(FileExists(process.directory + process.fileName));
  // The arguments must be empty exactly when the test program was started with nothing but its own
  // name.
  EXPECT_EQ(process.arguments.empty(), testing::internal::GetArgvs().size() == 1);
  EXPECT_NEAR(process.startTime, std::time(nullptr), 600);
}

}  // namespace
}  // namespace qvl::os
