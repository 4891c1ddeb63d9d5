/*
 * Runs the probe application as a new process for each set of registry settings, and compares the
 * line in which it reports turning direction, interactive saving and imported bits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temporary_registry.h"

namespace qvl::test {
namespace {

std::string ProbeWith(const char* settings) {
  const TemporaryRegistry registry;
  registry.WriteGeneralSettings(settings);
  const ScopedVariable probe("PROBE", QVL_SETTINGS_PROBE);
  FILE* const output = popen(R"("$PROBE" "$QVL_REGISTRY_DIR/saved.qca" 2>/dev/null)", "r");
  char text[100] = "";
  EXPECT_NE(std::fgets(text, sizeof text, output), nullptr);
  EXPECT_EQ(pclose(output), 0);
  return text;
}

TEST(Settings, SteerANewProcess) {
  EXPECT_EQ(ProbeWith(""), "clockwise, asked, 16 bits");
  EXPECT_EQ(ProbeWith("RelativeAngleAlwaysCCWInImage = dword:1"), "counter-clockwise, asked, 16 bits");
  EXPECT_EQ(ProbeWith("UseInteractiveDialogs = dword:0"), "clockwise, refused, 16 bits");
  EXPECT_EQ(ProbeWith("UseLibTiffRGBA = dword:2"), "clockwise, asked, 8 bits");
  // One damaged line voids the settings before it too: dialogs stay on although the first line
  // turns them off.
  EXPECT_EQ(ProbeWith("UseInteractiveDialogs = dword:0\ndamaged"), "clockwise, asked, 16 bits");
}

}  // namespace
}  // namespace qvl::test
