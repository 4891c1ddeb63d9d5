#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/api_test.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

using GridModules = ApiTest;

// Until it is closed, it hides the real module of the same name.
void* LoadEmptyModule(const std::string& name) {
  return dlopen((QVL_STAND_IN_DIR "/stand_in_empty_" + name + "/lib" + name + ".so").c_str(), RTLD_NOW);
}

TEST_F(GridModules, AreAllRequiredInOrderAndTriedAgain) {
  const Scene scene({.width = 160, .height = 120, .focal = 600, .grid = {3, 4}});
  const OwnedId image(Render(scene, DotGrid(scene.grid(), 5)).ToBuffer());
  const OwnedId context = NewContext(Q_PLANAR_PERSPECTIVE);
  const auto calibrate = [&] {
    QcalGrid(context, image, 0, 0, 0, 3, 4, 20, 20, Q_DEFAULT, Q_DOT_GRID | Q_PLAIN_DOT_SEARCH);
    return QcalInquire(context, Q_RUN_STATUS, nullptr);
  };

  std::vector<std::pair<std::string, void*>> empty;
  for (const char* name : {"qvlblob", "qvledge", "qvlcode"})
    empty.emplace_back(name, LoadEmptyModule(name));
  for (const auto& [name, handle] : empty) {
    ASSERT_NE(handle, nullptr) << name;
    EXPECT_EQ(calibrate(), Q_STATUS_GRID_NOT_FOUND);
    EXPECT_TRUE(Refused("Cannot load " + name + " dynamic library.", Q_ERROR_CALIBRATION));
    EXPECT_EQ(QcalInquire(context, Q_RECORD_COUNT, nullptr), 0);
    dlclose(handle);
  }
  EXPECT_EQ(calibrate(), Q_STATUS_CALIBRATED);
}

}  // namespace
}  // namespace qvl::test
