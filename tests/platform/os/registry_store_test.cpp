/*
 * Exercises the registry that is kept in text files: parsing, escaping, damage, interrupted
 * writes, volatile keys and use by several processes at once. The fixture gives each test a
 * temporary registry, whose file a test can write and read directly, past the registry functions.
 * Tests with concurrent access fork real processes through RunInProcesses, because the locks have
 * to hold between processes.
 */
#include "platform/os/registry_store.h"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/os/file_lock.h"
#include "platform/os/registry_folders.h"
#include "support/file_contents.h"
#include "support/temporary_registry.h"

namespace qvl::os {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::Optional;
using enum KeyLifetime;

RegistryPath Machine(const char16_t* path) { return {RegistryRoot::LocalMachine, path}; }

// A failed expectation inside a child would not reach the parent's test result, so `work` reports
// by its return value, which becomes the exit code.
void RunInProcesses(int count, const std::function<bool(int)>& work) {
  std::vector<pid_t> children;
  for (int index = 0; index < count; ++index) {
    children.push_back(fork());
    // _exit skips destructors and exit handlers; otherwise a child would clean up the temporary
    // folder that the parent and the other children still use.
    if (children.back() == 0)
      _exit(work(index) ? 0 : 1);
  }
  for (const pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    // A status of zero means a normal exit with code 0, so a child killed by a signal fails here
    // too.
    EXPECT_EQ(status, 0);
  }
}

class RegistryStore : public testing::Test {
 protected:
  test::TemporaryRegistry registry_;
};

TEST_F(RegistryStore, ReadsWhatAPersonWrote) {
  // Mixes what editors and people produce: a byte order mark, both kinds of line ending, stray
  // spaces, comments, and types in either case.
  registry_.WriteMachineFile(
      "\xEF\xBB\xBF# settings\r\n"
      "[One\\Two]\r\n"
      "  Count=DWORD: 0x10   # sixteen\r\n"
      "Minus = dword:-1\n"
      "\"A name\" = string:\"caf\xC3\xA9 %0022#\"\n"
      "List = multi:\"a\" \"b\"\n"
      "Blob = binary:<01 ff>");
  const RegistryPath key = Machine(u"ONE\\two");
  EXPECT_EQ(QueryRegistryValue(key, u"count"), RegistryValue::FromDword(16));
  // A negative dword wraps around: -1 is stored as 0xFFFFFFFF.
  EXPECT_EQ(QueryRegistryValue(key, u"Minus"), RegistryValue::FromDword(0xFFFFFFFF));
  // %0022 is the escape for a quotation mark, and the # inside the quotes starts no comment.
  EXPECT_EQ(QueryRegistryValue(key, u"A name"), RegistryValue::FromText(u"caf\u00E9 \"#"));
  EXPECT_THAT(QueryRegistryValue(key, u"List")->Texts(), ElementsAre(u"a", u"b"));
  EXPECT_THAT(QueryRegistryValue(key, u"Blob")->data, ElementsAre(std::byte{1}, std::byte{255}));
  EXPECT_THAT(ListRegistrySubKeys(Machine(u"")), Optional(ElementsAre(u"One")));
  // "On" is only the beginning of "One"; a key must match by its whole name.
  EXPECT_FALSE(RegistryKeyExists(Machine(u"On")));
}

TEST_F(RegistryStore, KeepsAnyNameAndAnyBytesInsideItsOwnFile) {
  // Holds path steps, a slash, a bracket, a line break, a percent sign and a lone surrogate, which
  // would break the file or leave its folder if written as they are.
  const RegistryPath key = Machine(u"..\\../../escaped\\a]b\n[c%\xD800");
  ASSERT_TRUE(CreateRegistryKey(key, Persistent));
  // Three bytes are no whole number of UTF-16 units and too few for a dword, yet they must come
  // back unchanged under both types.
  const std::array odd = {std::byte{'a'}, std::byte{0}, std::byte{'b'}};
  const std::vector<std::pair<std::u16string, RegistryValue>> values = {
      {u"", RegistryValue::FromText(u"")},
      {u"x = dword:1\n#", RegistryValue::FromText(u"%PATH%\\\"\n", RegistryValueType::ExpandString)},
      {u"../q", RegistryValue::FromQword(~uint64_t{0})},
      {u"none", RegistryValue::FromTexts({})},
      {u"empty", RegistryValue::FromBytes({})},
      {u"unterminated", RegistryValue::FromBytes(odd, RegistryValueType::String)},
      {u"short", RegistryValue::FromBytes(odd, RegistryValueType::Dword)}};
  for (const auto& [name, value] : values)
    ASSERT_TRUE(SetRegistryValue(key, name, value));
  // Reads back only after all values are written, so a value that damaged its neighbours in the
  // file would show.
  for (const auto& [name, value] : values)
    EXPECT_EQ(QueryRegistryValue(key, name), value);

  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(registry_.folder()))
    files.push_back(entry.path().filename());
  EXPECT_THAT(files, testing::UnorderedElementsAre("machine.conf", "machine.conf.lock"));
}

TEST_F(RegistryStore, ADamagedFileReadsAsEmptyAndIsNotOverwritten) {
  // In each case a sound key comes before the damage. 4294967296, for example, is one more than a
  // dword can hold.
  for (const char* damage :
       {"[Open", "[A\\\\B]", "B = dword:4294967296", "B = dword:1 2", "B = 1", "B = float:1",
        "B = string:\"open", "B = string:\"%zz\"", "B = binary:<100>", "\xFF"}) {
    SCOPED_TRACE(damage);
    const std::string text = std::string("[Key]\nA = dword:1\n") + damage;
    registry_.WriteMachineFile(text);
    // The sound value is not returned either: one bad line makes the whole file read as empty.
    EXPECT_EQ(QueryRegistryValue(Machine(u"Key"), u"A"), std::nullopt);
    // Writing now would replace the person's file with one that lacks what could not be read, so
    // the call fails and the text stays as it was.
    EXPECT_FALSE(CreateRegistryKey(Machine(u"Key"), Persistent));
    EXPECT_EQ(registry_.ReadMachineFile(), text);
  }
}

TEST_F(RegistryStore, AWriteThatBreaksOffLeavesTheEarlierFile) {
  registry_.WriteMachineFile("[Key]\nA = dword:1\n");
  const test::FullDisk full(10);
  EXPECT_FALSE(SetRegistryValue(Machine(u"Key"), u"A", RegistryValue::FromDword(2)));
  // The old value 1 is still there, so a write must not destroy the earlier content before the new
  // content is complete.
  EXPECT_EQ(QueryRegistryValue(Machine(u"Key"), u"A"), RegistryValue::FromDword(1));
}

TEST_F(RegistryStore, DeletesOnlyLeavesAndKeepsTheirParents) {
  ASSERT_TRUE(CreateRegistryKey(Machine(u"A\\B\\C"), Persistent));
  EXPECT_FALSE(DeleteRegistryKey(Machine(u"A\\B")));
  EXPECT_FALSE(DeleteRegistryKey(Machine(u"")));
  EXPECT_TRUE(DeleteRegistryKey(Machine(u"a\\b\\c")));
  // An empty list means that B exists without subkeys; a missing key would give no list at all.
  EXPECT_THAT(ListRegistrySubKeys(Machine(u"A\\B")), Optional(ElementsAre()));
  // Setting a value does not create the key that it belongs to.
  EXPECT_FALSE(SetRegistryValue(Machine(u"A\\B\\C"), u"V", RegistryValue::FromDword(1)));
}

TEST_F(RegistryStore, VolatileKeysGoWithTheRuntimeFolder) {
  ASSERT_TRUE(CreateRegistryKey(Machine(u"A\\Kept"), Persistent));
  ASSERT_TRUE(CreateRegistryKey(Machine(u"A\\Gone"), Volatile));
  ASSERT_TRUE(SetRegistryValue(Machine(u"A"), u"V", RegistryValue::FromDword(1)));
  // A persistent key below a volatile one would lose its parent when the runtime folder goes, so
  // it is refused.
  EXPECT_FALSE(CreateRegistryKey(Machine(u"A\\Gone\\Below"), Persistent));
  EXPECT_THAT(ListRegistrySubKeys(Machine(u"A")), Optional(ElementsAre(u"Gone", u"Kept")));

  // Deleting the runtime folder takes Gone with it, while Kept and the value V live elsewhere and
  // survive.
  fs::remove_all(RuntimeRegistryFolder());
  EXPECT_THAT(ListRegistrySubKeys(Machine(u"A")), Optional(ElementsAre(u"Kept")));
  EXPECT_THAT(ListRegistryValues(Machine(u"A")), Optional(ElementsAre(u"V")));
}

TEST_F(RegistryStore, ProcessesThatWriteAtOnceLoseNothing) {
  constexpr int kProcesses = 4, kValues = 8;
  RunInProcesses(kProcesses, [](int process) {
    // The processes race to create the same key, and creating one that already exists must count
    // as success.
    bool done = CreateRegistryKey(Machine(u"Shared"), Persistent);
    for (int index = 0; index < kValues; ++index) {
      // The first letter belongs to the process and the second to the value: process 2 writes its
      // value 3 as "cd". No two writes share a name, so 4 * 8 = 32 values must remain.
      const std::u16string name = {static_cast<char16_t>(u'a' + process),
                                   static_cast<char16_t>(u'a' + index)};
      done = done && SetRegistryValue(Machine(u"Shared"), name, RegistryValue::FromDword(1)) &&
             QueryRegistryValue(Machine(u"Shared"), name);
    }
    return done;
  });
  EXPECT_THAT(ListRegistryValues(Machine(u"Shared")), Optional(testing::SizeIs(kProcesses * kValues)));
}

TEST_F(RegistryStore, ANamedMutexExcludesOtherProcessesButNotItsOwner) {
  constexpr int kProcesses = 4, kRounds = 50;
  const fs::path counter = registry_.folder() / "counter";
  RunInProcesses(kProcesses, [&](int) {
    for (int round = 0; round < kRounds; ++round) {
      const auto held = AcquireNamedMutex(u"../counter");
      // The second acquisition is released at the end of this condition. That must not free the
      // mutex, which `held` keeps until the round ends.
      if (!held || !AcquireNamedMutex(u"../counter"))
        return false;
      // In the very first round the file does not exist, the read fails and the count stays 0.
      int count = 0;
      std::ifstream(counter) >> count;
      std::ofstream(counter) << count + 1;
    }
    return true;
  });
  int count = 0;
  std::ifstream(counter) >> count;
  // Reading and rewriting the counter is not atomic, so any overlap would lose a step and end
  // below 4 * 50 = 200.
  EXPECT_EQ(count, kProcesses * kRounds);
  EXPECT_FALSE(fs::exists(registry_.folder() / "counter.mutex"));
}

TEST(RegistryFolders, FollowTheDesktopConventions) {
  const test::ScopedVariable moved("QVL_REGISTRY_DIR", nullptr), home("HOME", "/h");
  // A relative XDG_CONFIG_HOME is ignored, and the folder below HOME is used instead.
  const test::ScopedVariable relative("XDG_CONFIG_HOME", "relative"), runtime("XDG_RUNTIME_DIR", "/r");
  EXPECT_EQ(MachineRegistryFolder(), "/etc/qvl");
  EXPECT_EQ(UserRegistryFolder(), "/h/.config/qvl");
  EXPECT_EQ(RuntimeRegistryFolder(), "/r/qvl");
  const test::ScopedVariable absolute("XDG_CONFIG_HOME", "/c");
  EXPECT_EQ(UserRegistryFolder(), "/c/qvl");
}

}  // namespace
}  // namespace qvl::os
