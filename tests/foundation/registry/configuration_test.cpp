/*
 * Checks the configuration that mirrors a registry store in memory. Values come from the store or
 * from a serialized block, changes wait in memory until SaveConfiguration writes them, and
 * settings functions read through a shared instance. Each test works on a temporary registry, so
 * what it writes there is what the next configuration loads.
 */
#include "foundation/registry/configuration.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

#include "foundation/registry/settings.h"
#include "support/temporary_registry.h"

namespace qvl::cal {
namespace {

using enum ConfigSectionIndex;

// Lets each test write to its temporary registry. The destructor takes that permission back and
// drops the shared configuration, which would otherwise carry one test's values into the next.
class Configuration : public testing::Test {
 protected:
  Configuration() { RegistryKey::AllowWritesEverywhere(true); }
  ~Configuration() override {
    RegistryKey::AllowWritesEverywhere(false);
    ReleaseSharedRegistryConfiguration();
  }

  static std::vector<std::byte> BlockOf(const RegistryConfiguration& configuration) {
    // The size is asked for first, and serializing must report the same number, so the block is
    // filled exactly.
    std::vector<std::byte> block(configuration.GetConfigurationBlockSize());
    EXPECT_EQ(configuration.SerializeConfiguration(block), block.size());
    return block;
  }

  test::TemporaryRegistry registry_;
};

TEST_F(Configuration, WithoutAStoreKnowsEveryKeyAndHoldsNoValue) {
  RegistryConfiguration configuration;
  int sections = 0, keys = 0, extra = 0;
  do {
    ++sections;
    do {
      ConfigKeyRecord record;
      // The result is false because no key has a value, yet the record is filled in; the counts
      // therefore come from the record.
      EXPECT_FALSE(configuration.GetCurrentKey(record));
      keys += record.registered ? 1 : 0;
      extra += record.extraFlag ? 1 : 0;
    } while (configuration.NextKey());
  } while (configuration.NextSection());
  EXPECT_EQ(sections, 25);
  EXPECT_EQ(keys, 674);
  EXPECT_EQ(extra, 19);
  EXPECT_EQ(configuration.GetSectionIndex(u"directshow"), ConfigSectionIndex{23});
  // An index outside the table is no error: the caller's default comes back.
  EXPECT_EQ(configuration.ReadConfigInt(ConfigSectionIndex{-1}, u"Debug", 7), 7);

  EXPECT_TRUE(InteractiveDialogsEnabled());
  EXPECT_EQ(ReadLibTiffRgbaSetting(), 1);
  // Reading defaults must not create anything in the store.
  EXPECT_TRUE(std::filesystem::is_empty(registry_.folder()));
}

TEST_F(Configuration, LoadsTheNumbersThatItsLoaderAsksFor) {
  registry_.WriteGeneralSettings(R"(
      uselibtiffrgba = dword:0xFFFFFFFF
      UseInteractiveDialogs = string:"0"
      Unknown = dword:3
      [Software\Quorvel\Quorvel Vision Library\Runtime\Controls\Debug]
      ShowRegControlAssert = dword:0
      [Software\Quorvel\Quorvel Vision Library\Runtime\Controls\Own]
      Value = dword:4)");
  RegistryConfiguration registered;
  EXPECT_FALSE(registered.ReloadConfiguration());
  // Names match whatever their case. The dword 0xFFFFFFFF widens with its sign to -1, so the
  // default of 1 is not what was read.
  EXPECT_EQ(registered.ReadConfigInt64(General, u"USELIBTIFFRGBA", 1), -1);
  EXPECT_EQ(registered.TryReadConfigInt(General, u"UseLibTiffRGBA"), 0xFFFFFFFF);
  // A string is not taken as a number, even if its text is one, so this key counts as having no
  // value.
  EXPECT_FALSE(registered.HasConfigValue(General, u"UseInteractiveDialogs") ||
               registered.showRegControlAssert());
  // The default loader skips names that the key table lacks, and skipping them does not count as a
  // change.
  EXPECT_FALSE(registered.ConfigKeyExists(General, u"Unknown") || registered.IsSectionPresent(u"Own"));
  EXPECT_FALSE(registered.dirty());

  const RegistryConfiguration all(ConfigLoader::AllValues);
  EXPECT_EQ(all.ReadConfigInt(General, u"Unknown", 0), 3);
  EXPECT_FALSE(all.IsRegisteredConfigKey(General, u"Unknown"));
  // The table holds 25 sections, so the first one found beyond it gets index 25.
  EXPECT_EQ(all.ReadConfigInt(ConfigSectionIndex{25}, u"Value", 0), 4);
}

TEST_F(Configuration, SavesChangesAndDeletions) {
  RegistryConfiguration configuration;
  ConfigSectionIndex own{};
  EXPECT_TRUE(configuration.SetConfigValue(General, u"UseSSE", 1, true));
  // With false as the last argument the value stays in memory: UseMMX is missing from the file
  // compared below.
  EXPECT_TRUE(configuration.SetConfigValue(General, u"UseMMX", 1, false));
  EXPECT_TRUE(configuration.SetConfigValueInNamedSection(u"Own", u"Value", 4, own, true));
  ASSERT_TRUE(configuration.SaveConfiguration());

  // False is no failure here: the value is set all the same, and the next save writes the 2 that
  // is read back.
  EXPECT_FALSE(configuration.SetOrAddConfigValue(General, u"UseLibTiffRGBA", 2, false));
  ASSERT_TRUE(configuration.SaveConfiguration());
  EXPECT_EQ(ReadLibTiffRgbaSetting(), 2);
  EXPECT_THAT(registry_.ReadMachineFile(),
              testing::EndsWith("General]\nUseSSE = dword:1\nUseLibTiffRGBA = dword:2\n\n"
                                R"([Software\Quorvel\Quorvel Vision Library\Runtime\Controls\Own])"
                                "\nValue = dword:4\n"));

  EXPECT_TRUE(configuration.ClearConfigValue(General, u"UseSSE") && configuration.ClearSection(own));
  EXPECT_FALSE(configuration.IsSectionPresent(u"Own"));
  ASSERT_TRUE(configuration.SaveConfiguration());
  // The text ends with the General section, so the heading of Own went together with its only
  // value.
  EXPECT_THAT(registry_.ReadMachineFile(), testing::EndsWith("General]\nUseLibTiffRGBA = dword:2\n"));

  EXPECT_TRUE(RegistryConfiguration::DeleteStoredSections());
  EXPECT_FALSE(RegistryConfiguration().HasConfigValue(General, u"UseLibTiffRGBA"));
}

// The loader of registered values leaves the names that the key table lacks in the store.
TEST_F(Configuration, ClearingASectionDeletesAlsoTheValuesThatItDidNotLoad) {
  registry_.WriteGeneralSettings("Unknown = dword:3");
  RegistryConfiguration configuration;
  ASSERT_FALSE(configuration.dirty());
  EXPECT_TRUE(configuration.ClearSection(General));
  // Nothing was loaded, but the store still has a value to delete, so the section counts as
  // changed.
  EXPECT_TRUE(configuration.dirty());
  ASSERT_TRUE(configuration.SaveConfiguration());
  // Only the loader of all values can tell: the default one would miss Unknown even if it were
  // still stored.
  EXPECT_FALSE(RegistryConfiguration(ConfigLoader::AllValues).HasConfigValue(General, u"Unknown"));
}

TEST_F(Configuration, StaysDirtyUntilASaveSucceeds) {
  RegistryConfiguration configuration;
  configuration.SetConfigValue(General, u"UseInteractiveDialogs", 0, true);
  // The first save fails on an unreadable file, the second on the missing permission to write. The
  // change must outlast both, so that the third save stores it without its being set again.
  registry_.WriteMachineFile("damaged");
  EXPECT_FALSE(configuration.SaveConfiguration());
  registry_.WriteMachineFile("");
  RegistryKey::AllowWritesEverywhere(false);
  EXPECT_FALSE(configuration.SaveConfiguration());
  RegistryKey::AllowWritesEverywhere(true);
  EXPECT_TRUE(configuration.SaveConfiguration());
  EXPECT_FALSE(configuration.dirty() || InteractiveDialogsEnabled());
}

TEST_F(Configuration, TravelsAsABlock) {
  using namespace std::string_view_literals;
  RegistryConfiguration original;
  // Leaves only what is set below in the block.
  original.ClearConfiguration();
  ConfigSectionIndex section{};
  original.SetConfigValueInNamedSection(u"general", u"UseLibTiffRGBA", 2, section, false);
  original.SetConfigValueInNamedSection(u"Own", u"V", 0x101, section, false);
  const std::vector<std::byte> block = BlockOf(original);
  // Numbers are 4 bytes, lowest first, and names end in a zero. After the 4-byte mark comes the
  // size of the rest, 0x31 = 49, then the section count 2; each section has its name, its key
  // count and its keys with their values, so 0x101 is 1 1 0 0. The sv suffix keeps the zeros
  // inside the literal.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()),
            "CgeR\x31\0\0\0\2\0\0\0general\0\1\0\0\0UseLibTiffRGBA\0\2\0\0\0Own\0\1\0\0\0V\0\1\1\0\0"sv);

  // This value is in the store but not in the block, so finding it later would mean that the store
  // had been read.
  registry_.WriteGeneralSettings("UseSSE = dword:1");
  const auto shared =
      CreateSharedRegistryConfigurationFromBlock(block, ConfigLoader::RegisteredValues, false);
  ASSERT_TRUE(shared);
  // The settings function reads the shared instance, so it sees the block's value although the
  // store has none.
  EXPECT_EQ(ReadLibTiffRgbaSetting(), 2);
  EXPECT_TRUE(shared->FindConfigKey(General, u"UseLibTiffRGBA")->pendingWrite);
  EXPECT_EQ(shared->ReadConfigInt(ConfigSectionIndex{25}, u"V", 0), 0x101);
  EXPECT_FALSE(shared->HasConfigValue(General, u"UseSSE") || shared->SaveConfiguration());
}

// A buffer that is too short gets the front of the block; a block is read no further than its own size.
TEST_F(Configuration, NeverLeavesTheBoundsOfABlock) {
  const auto accepts = [](const std::vector<std::byte>& block) {
    return RegistryConfiguration::FromBlock(block, ConfigLoader::RegisteredValues, true).has_value();
  };
  RegistryConfiguration configuration;
  configuration.ClearConfiguration();
  ConfigSectionIndex section{};
  configuration.SetConfigValueInNamedSection(u"Own", u"Value", 1, section, true);
  const std::vector<std::byte> block = BlockOf(configuration);
  constexpr size_t kSizeField = 4, kHeader = 8, kCountField = 8;

  for (size_t size = 0; size < block.size(); ++size) {
    // One byte more than the span that is passed on; it must still be 0x55 afterwards, or the
    // serializer wrote past its end. The returned size is the full one even when the output is
    // cut, which tells a caller how much room is needed.
    std::vector<std::byte> cut(size + 1, std::byte{0x55});
    EXPECT_EQ(configuration.SerializeConfiguration(std::span(cut).first(size)), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + static_cast<ptrdiff_t>(size), cut.begin()));
    EXPECT_EQ(cut.back(), std::byte{0x55});
    cut.pop_back();
    EXPECT_FALSE(accepts(cut));
    if (size >= kHeader) {
      // Makes the size field agree with the cut length, so that the refusal has to come from
      // contents that stop too early. The whole block has 30 bytes, so the remainder is at most 21
      // and fits the field's lowest byte.
      cut[kSizeField] = static_cast<std::byte>(size - kHeader);
      EXPECT_FALSE(accepts(cut));
    }
  }
  // Damages the first byte of the mark, then the highest bytes of the size and of the section
  // count, which turns both into numbers far beyond the block.
  for (const size_t position : {size_t{0}, kSizeField + 3, kCountField + 3}) {
    std::vector<std::byte> damaged = block;
    damaged[position] = std::byte{0xFF};
    EXPECT_FALSE(accepts(damaged));
  }
}

TEST_F(Configuration, TheSharedOneSurvivesAReleaseOnAnotherThread) {
  registry_.WriteGeneralSettings("UseLibTiffRGBA = dword:2");
  // Either thread may release the shared configuration while the other is reading. Each read must
  // still give the stored 2, from the instance it holds or from one loaded anew.
  const auto readAndRelease = [] {
    for (int round = 0; round < 20; ++round) {
      EXPECT_EQ(ReadLibTiffRgbaSetting(), 2);
      ReleaseSharedRegistryConfiguration();
    }
  };
  std::thread other(readAndRelease);
  readAndRelease();
  // Joined before the fixture goes, since the thread still reads the temporary registry.
  other.join();
}

}  // namespace
}  // namespace qvl::cal
