/*
 * Checks the run-time binding of functions that live in sibling modules. A binding names its
 * module and resolves its function pointers in Bind; a missing function that is required fails the
 * whole load, while an optional one stays null.
 */
#include <gtest/gtest.h>

#include "foundation/bindings/calibration_binding.h"

namespace qvl::cal {
namespace {

template <bool kRequired>
struct BindingWithUnknownFunction final : SiblingModuleBinding {
  void (*QblobFree)(QVL_ID) = nullptr;
  void (*QblobNoSuchFunction)() = nullptr;

  std::u16string_view ModuleName() const override { return u"qvlblob.dll"; }
  void Bind() override {
    if (kRequired)
      QVL_BIND(QblobNoSuchFunction);
    else
      Resolve(QblobNoSuchFunction, "QblobNoSuchFunction");
    QVL_BIND(QblobFree);
  }
};

TEST(SiblingModule, BindsAllItsRequiredFunctionsOrNone) {
  BindingWithUnknownFunction<false> lenient;
  EXPECT_TRUE(lenient.LoadSiblingModule());
  EXPECT_NE(lenient.QblobFree, nullptr);
  EXPECT_EQ(lenient.QblobNoSuchFunction, nullptr);

  // QblobFree exists, as the lenient case shows, but a single missing required name still fails
  // the load and leaves no module held.
  BindingWithUnknownFunction<true> strict;
  EXPECT_FALSE(strict.LoadSiblingModule());
  EXPECT_FALSE(strict.module());
}

TEST(SiblingModule, TheCalibrationModuleCanBeBoundLikeAnyOther) {
  const auto binding = CreateBinding<CalibrationBinding>();
  ASSERT_NE(binding, nullptr);
  const QVL_ID context = binding->QcalAlloc(Q_DEFAULT, Q_PINHOLE_CAMERA, Q_DEFAULT, nullptr);
  EXPECT_EQ(binding->QcalInquire(context, Q_MODEL_MODE, nullptr), Q_PINHOLE_CAMERA);
  binding->QcalFree(context);
}

}  // namespace
}  // namespace qvl::cal
