#include "platform/os/module_version.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "siblings/stand_ins.h"

namespace qvl::os {
namespace {

constexpr char16_t kModule[] = u"qvlpat.dll";

TEST(ModuleVersions, AreComparedAsAnOrderedPair) {
  const struct {
    const char* text;
    ModuleVersion version;
    bool passes;
  } cases[] = {{"10.20.1.5.9", {10, 20, 1, 5}, true},
               {"11.5", {11, 5}, true},
               {" 10..19b.3", {10, 19, 3}, false},
               {"9.99", {9, 99}, false},
               {"v9.1", {0, 1}, true},
               {"9.1, which is too long to be read", {}, true},
               {"10.20", {10, 20}, true},
               {"4294967296.-3000000000", {INT32_MAX, INT32_MIN}, true}};
  for (const auto& [text, version, passes] : cases) {
    test::SetPatternMatchingVersion(text);
    EXPECT_EQ(ParseModuleVersion(kModule), version) << text;
    EXPECT_EQ(ModuleVersionAtLeast(kModule, 10, 20), passes) << text;
  }
}

TEST(ModuleVersions, ComeFromTheModuleItself) {
  EXPECT_EQ(ParseModuleVersion(u"qvlcal.dll"), (ModuleVersion{10, 2}));
  EXPECT_EQ(ParseModuleVersion(u"qvlmod.dll"), ModuleVersion());
  EXPECT_TRUE(ModuleVersionAtLeast(u"absent.dll", 99, 0));
}

}  // namespace
}  // namespace qvl::os
