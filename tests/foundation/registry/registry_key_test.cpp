/*
 * Checks the registry that the library keeps in files: how keys are opened, moved, written,
 * copied, emptied and locked, and how its settings override environment variables. Each fixture
 * test has a temporary registry of its own, builds keys in it through User or RegistryKey, and
 * reads text back through TextOf. The write switch and the real-time variant belong to RegistryKey
 * as a whole, not to one key, so the fixture turns both off after each test. Keys under the
 * current user can be written with the switch off, which is why most trees are built there.
 */
#include "foundation/registry/registry_key.h"

#include <gmock/gmock.h>

#include "foundation/system/cpu_description.h"
#include "foundation/system/environment.h"
#include "platform/os/registry_folders.h"
#include "support/temporary_registry.h"

namespace qvl::cal {
namespace {

using enum OpenMode;

constexpr char kRuntime[] = R"(Software\Quorvel\Quorvel Vision Library\Runtime)";

CQVLString Wide(const std::string& text) {
  CQVLString wide;
  wide.AssignNarrowString(text.c_str());
  return wide;
}

// A failed read leaves the preset "(none)" in place, so callers can tell a missing or wrongly
// typed value from an empty one.
std::string TextOf(const RegistryKey& key, std::u16string_view name) {
  CQVLString text(u"(none)");
  key.ReadTextValue(name, text);
  return text.ToUtf8();
}

class RegistryKeys : public testing::Test {
 protected:
  // Both switches are static and outlive the keys. A test that left one on would change where
  // later tests in the same process may write.
  ~RegistryKeys() override {
    RegistryKey::AllowWritesEverywhere(false);
    RegistryKey::SetRealTimeVariant(false);
  }

  // With the default mode a bare call such as User("A\\B\\C") is enough to build that key and its
  // parents.
  static RegistryKey User(const std::string& path, OpenMode mode = Create) {
    return {Wide("HKEY_CURRENT_USER\\" + path), mode};
  }

  test::TemporaryRegistry registry_;
};

TEST_F(RegistryKeys, OpensByStandardAndSymbolicRootNames) {
  RegistryKey key(u"hkey_local_machine", Existing);
  EXPECT_EQ(key.GetFullPath().ToUtf8(), "HKEY_LOCAL_MACHINE");
  EXPECT_FALSE(key.Open(u"Q_QVL_HKEY_CURRENT_USER_RUNTIME\\Sub", Existing));
  EXPECT_FALSE(key.Open(u"HKEY_NOWHERE\\Sub", Create) || key.Open(u"\\Sub", Create));
  // The key was open until the calls above. A failed open leaves it closed, so there is nothing
  // for Close to do and it returns false.
  EXPECT_FALSE(key.OpenArea(RegistryArea{9}, u"", Create) || key.IsOpen() || key.Close());
  // Refused opens must leave no trace on disk, even those made with Create.
  EXPECT_TRUE(std::filesystem::is_empty(registry_.folder()));

  // The symbolic root stands for the runtime key below the user's root, and trailing backslashes
  // are dropped from the path.
  ASSERT_TRUE(key.Open(u"Q_QVL_HKEY_CURRENT_USER_RUNTIME\\Sub\\\\", Create));
  EXPECT_EQ(key.GetFullPath().ToUtf8(), std::string("HKEY_CURRENT_USER\\") + kRuntime + "\\Sub");
}

TEST_F(RegistryKeys, WritesOutsideTheUsersRootOnlyWhenAllowed) {
  RegistryKey machine(u"HKEY_LOCAL_MACHINE\\Key", Create);
  EXPECT_FALSE(machine.WriteDwordValue(u"V", 1) || machine.ValueExists(u"V"));
  RegistryKey::AllowWritesEverywhere(true);
  // The same key object, opened while the switch was off, can now write: permission is looked up
  // at each write, not when the key is opened.
  EXPECT_TRUE(machine.WriteDwordValue(u"V", 1));

  RegistryKey::AllowWritesEverywhere(false);
  RegistryKey::SetRealTimeVariant(true);
  // In the real-time variant the symbolic user root leads below HKEY_LOCAL_MACHINE, and that
  // branch takes writes although the switch is off again.
  RegistryKey realTime(u"Q_QVL_HKEY_CURRENT_USER_RUNTIME", Create);
  EXPECT_THAT(realTime.GetFullPath().ToUtf8(), testing::MatchesRegex("HKEY_LOCAL_MACHINE.*RTXUser.*Runtime"));
  EXPECT_TRUE(realTime.WriteDwordValue(u"V", 1));
}

TEST_F(RegistryKeys, ReadsOnlyValuesOfTheRightTypeAndSize) {
  registry_.WriteMachineFile(
      "[K]\nD = dword:-2\nQ = qword:5\nShort = dword:<01 02>\nB = binary:<01 02 03>\nE = expand:\"%0025A\"\n"
      "M = multi:\"a\" \"b\"\nNone = multi:\nCut = string:<61 00 62 00 63>\nCutList = multi:<61 00 00 00 62 00>");
  const RegistryKey key(u"HKEY_LOCAL_MACHINE\\K", Existing);
  int64_t wide = 0;
  uint64_t unsignedWide = 0;
  // The stored 32 bits are FFFFFFFE. A signed target gets them sign-extended, as -2, and an
  // unsigned one zero-extended, as 4294967294.
  EXPECT_TRUE(key.ReadDwordValue(u"D", wide) && key.ReadDwordValue(u"D", unsignedWide));
  EXPECT_FALSE(key.ReadDwordValue(u"Q", wide) || key.ReadQwordValue(u"D", wide) ||
               key.ReadDwordValue(u"Short", wide));
  // Still the value of the first read: the three refused reads above have not touched their
  // output.
  EXPECT_EQ(wide, -2);
  EXPECT_EQ(unsignedWide, 0xFFFFFFFEU);

  std::array<std::byte, 3> bytes{};
  size_t size = 0;
  // A buffer that is too small fails the read but still reports the 3 bytes needed, so a caller
  // can allocate and try again.
  EXPECT_FALSE(key.ReadBinaryValue(u"B", std::span(bytes).first(2), size));
  EXPECT_EQ(size, 3U);
  EXPECT_TRUE(key.ReadBinaryValue(u"B", bytes, size));
  EXPECT_EQ(bytes[2], std::byte{3});

  // In the file a percent sign and four hex digits give one character, so %0025 is the percent
  // sign itself. Cut has five bytes, of which the odd last one is dropped. CutList lacks its final
  // terminator, yet its second item counts.
  for (const auto& [name, text] : {std::pair{u"E", "%A"},
                                   {u"M", "<a> <b>"},
                                   {u"None", "<>"},
                                   {u"Cut", "ab"},
                                   {u"CutList", "<a> <b>"},
                                   {u"D", "(none)"}})
    EXPECT_EQ(TextOf(key, name), text);
}

TEST_F(RegistryKeys, NavigatesByRelativePaths) {
  User("A\\B\\C");
  User("A\\D");
  // Moves from A\B with the path they lead to, or null where they must fail. A leading backslash
  // starts at the root, and three steps up from a key two levels deep would leave it.
  const std::pair<const char16_t*, const char*> kMoves[] = {
      {u"C", "A\\B\\C"},     {u"..", "A"},   {u"..\\D", "A\\D"}, {u"\\", ""},
      {u"\\A\\D\\", "A\\D"}, {u"", nullptr}, {u"..\\", nullptr}, {u"..\\..\\..", nullptr},
      {u"Missing", nullptr}};
  for (const auto& [move, path] : kMoves) {
    // Opened afresh for each move, since a failed move closes the key and empties its path.
    RegistryKey key = User("A\\B", Existing);
    EXPECT_EQ(key.ChangeKey(move), path != nullptr);
    EXPECT_EQ(key.IsOpen(), path != nullptr);
    EXPECT_EQ(key.GetPath().ToUtf8(), path != nullptr ? path : "");
  }
}

TEST_F(RegistryKeys, EmptiesAndDeletesOnlyDownwards) {
  User("A\\Sibling");
  User("A\\B\\C\\D\\..").WriteDwordValue(u"V", 1);
  User("A\\B\\C\\E\\F");
  RegistryKey key = User("A\\B", Existing);
  // Targets that are not strictly below the key are refused, also when the path goes down first
  // and returns, as C\.. does.
  for (const char16_t* name : {u"..", u"..\\Sibling", u"\\", u"\\A", u"", u"C\\..", u"Missing"})
    EXPECT_FALSE(key.EmptySubKey(name) || key.DeleteSubKey(name));

  EXPECT_TRUE(key.EmptySubKey(u"C\\D"));
  EXPECT_TRUE(key.DeleteSubKey(u"C\\E"));
  EXPECT_EQ(key.GetPath().ToUtf8(), "A\\B");
  // Deleting E took F with it, so D is the one key left in C. Emptying D has kept D itself.
  EXPECT_EQ(key.OpenSubKey(u"C").GetSubKeyCount(), 1);
  EXPECT_EQ(key.OpenSubKey(u"C\\D").GetSubKeyCount(), 0);
  EXPECT_TRUE(User("A\\Sibling", Existing).IsOpen());
}

TEST_F(RegistryKeys, CopiesATreeAndReportsFailedWrites) {
  User("Source\\Sub").WriteExpandStringValue(u"Text", u"t");
  const RegistryKey source = User("Source");
  // The target lies inside the source. Naming it again as the branch to leave out keeps the copy
  // from containing itself.
  ASSERT_TRUE(source.CopyTreeTo(u"HKEY_CURRENT_USER\\Source\\Copy", u"HKEY_CURRENT_USER\\Source\\Copy"));
  EXPECT_EQ(TextOf(source.OpenSubKey(u"Copy\\Sub"), u"Text"), "t");
  EXPECT_FALSE(source.SubKeyExists(u"Copy\\Copy"));

  EXPECT_FALSE(source.CopyTreeTo(u"HKEY_LOCAL_MACHINE\\Copy", u"none"));
  EXPECT_FALSE(source.OpenSubKey(u"Sub").CopyValuesTo(u"HKEY_LOCAL_MACHINE\\Copy"));
}

TEST_F(RegistryKeys, RecordsWhoCreatedAVolatileBranch) {
  RegistryKey first, second;
  EXPECT_TRUE(first.ClearCurrentUserVolatile());
  EXPECT_FALSE(first.OpenCurrentUserRuntime(u"Volatile\\One", Existing));
  ASSERT_TRUE(first.OpenCurrentUserRuntime(u"Volatile\\One", Create));
  ASSERT_TRUE(second.OpenCurrentUserRuntime(u"volatile\\Two", Create));
  // ValueCreator below must be "First": neither the earlier write through the second key nor the
  // later one through the first key may take its place.
  EXPECT_TRUE(second.WriteDwordValue(u"Other", 1) && first.WriteDwordValue(u"First", 1) &&
              first.WriteDwordValue(u"Later", 1));

  const RegistryKey branch = User(std::string(kRuntime) + "\\volatile", Existing);
  EXPECT_TRUE(branch.ValueExists(u"Creation Time"));
  EXPECT_EQ(TextOf(branch, u"Process Name"), "registry_test");
  EXPECT_EQ(TextOf(branch, u"PathCreator"), "Volatile\\One");
  EXPECT_EQ(TextOf(branch, u"ValueCreator"), "First");

  // The lock does not nest: a second lock through the same key fails, as does a second unlock.
  EXPECT_TRUE(first.LockVolatileArea() && !first.LockVolatileArea());
  EXPECT_TRUE(first.UnlockVolatileArea() && !first.UnlockVolatileArea());
  EXPECT_FALSE(User(kRuntime).LockVolatileArea());

  EXPECT_TRUE(second.ClearCurrentUserVolatile());
  EXPECT_EQ(branch.GetSubKeyCount() + branch.GetValueCount(), 0);
  // With its folder gone, the runtime key can still be opened as existing, and is then empty.
  std::filesystem::remove_all(os::RuntimeRegistryFolder());
  EXPECT_TRUE(first.OpenCurrentUserRuntime(u"", Existing));
  EXPECT_EQ(first.GetSubKeyCount(), 0);
}

TEST_F(RegistryKeys, ReservesTheWordVolatileForTheBranches) {
  RegistryKey key;
  // Below the runtime key the word may stand only as the whole first component.
  EXPECT_FALSE(key.OpenCurrentUserRuntime(u"volatiles", Create) ||
               key.OpenCurrentUserRuntime(u"A\\volatile", Create));
  EXPECT_FALSE(key.Open(Wide(std::string("HKEY_USERS\\") + kRuntime + "\\volatile"), Create));
  ASSERT_TRUE(User("Plain").CreateSubKey(u"NonVolatile"));
  EXPECT_TRUE(User("Plain\\NonVolatile", Existing).IsOpen());

  ASSERT_TRUE(key.Open(Wide(std::string("HKEY_LOCAL_MACHINE\\") + kRuntime + "\\volatile"), Create));
  EXPECT_EQ(key.GetValueCount(), 0);  // The write switch is off.
  EXPECT_TRUE(key.LockVolatileArea());
}

TEST_F(RegistryKeys, OverrideTheEnvironmentsFolders) {
  const auto lookUp = [](const char16_t* name) {
    CQVLString value;
    return GetFamilyEnvironmentValue(value, name) ? value.ToUtf8() : "(none)";
  };
  const test::ScopedVariable temp("TEMP", "/t"), trace("TRACEFOLDER", nullptr);
  const test::ScopedVariable path("QVL_PATH", "/32"), path64("QVL_PATH64", "/64");
  EXPECT_EQ(lookUp(u"TraceFolder"), "/t");
  // With both variables set, the 64-bit one answers for the plain name.
  EXPECT_EQ(lookUp(u"QVL_PATH"), "/64");
  EXPECT_EQ(lookUp(u"QVL_NO_SUCH_VARIABLE"), "(none)");

  registry_.WriteMachineFile(std::string("[") + kRuntime + "\\Settings\\Debug]\nTempFolder = string:\"/\"\n");
  EXPECT_EQ(lookUp(u"temp"), "/");
  // The user's setting hides the machine's. As its folder does not exist, the lookup goes back to
  // the TEMP variable, not to the machine's "/".
  User(std::string(kRuntime) + "\\Settings\\Debug").WriteStringValue(u"TempFolder", u"/no/such/folder");
  EXPECT_EQ(lookUp(u"TEMP"), "/t");

  User(std::string(kRuntime) + "\\Settings\\Debug\\Sub").WriteQwordValue(u"Number", -7);
  int64_t number = 0;
  EXPECT_TRUE(ReadFamilyRegistryValue(u"Sub\\Number", number));
  EXPECT_EQ(number, -7);
}

TEST(CpuDescription, KnowsItsVendorInAnyCase) {
  // Case is ignored, but the whole vendor string must match, not just its beginning.
  EXPECT_EQ(DescribeCpu({.vendor = "genuineintel"}).vendor, CpuVendor::Intel);
  EXPECT_EQ(DescribeCpu({.vendor = "GenuineIntelX"}).vendor, CpuVendor::Other);
  EXPECT_EQ(GetCpuInformation().features, core::GetProcessorInformation().features);
}

}  // namespace
}  // namespace qvl::cal
