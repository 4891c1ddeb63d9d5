/*
 * Checks how exported calls are guarded: the table of unpacking twins is matched against the
 * loaded symbols, and calls with a null record or an unusable id must report an error.
 */
#include <dlfcn.h>

#include <string>

#include "support/api_test.h"

namespace qvl::test {
namespace {

using CallFrame = ApiTest;

TEST_F(CallFrame, EveryTwinIsListedUnderItsFunctionsNameAndRefusesToRunWithoutARecord) {
  const QvlUnpackFunction* twins = nullptr;
  const QVL_WCHAR* const* names = nullptr;
  int64_t count = 0;
  QcalUnpackInquire(&twins, &names, &count);
  ASSERT_EQ(count, 27);
  EXPECT_EQ(twins[20], QcalDrawUnpack);
  for (int64_t i = 0; i < count; ++i) {
    if (i == 0 || i == 15) {
      EXPECT_TRUE(twins[i] == nullptr && names[i] == nullptr);
      continue;
    }
    const std::u16string_view name = names[i];
    const std::string twin = std::string(name.begin(), name.end()) + "Unpack";
    // Symbol names are ASCII, so narrowing each 16-bit unit to a char keeps them intact for the
    // lookup.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, twin.c_str()), reinterpret_cast<void*>(twins[i])) << twin;
    twins[i](nullptr);
    EXPECT_TRUE(Refused("not a call of this function")) << twin;
  }
}

TEST_F(CallFrame, TheCoreRefusesIdsThatAreUnknownFreedOrOfTheWrongKind) {
  // The temporary owner from NewContext() is destroyed at the end of this statement, so the id
  // kept here is already freed.
  const QVL_ID freed = NewContext(Q_DEFAULT);
  const OwnedId array(QbufCreate(Q_ARRAY, 4, 4, 1, 32 + Q_FLOAT));
  for (const QVL_ID id : {QVL_ID{-1}, freed}) {
    EXPECT_EQ(QcalInquire(id, Q_RUN_STATUS, nullptr), 0);
    EXPECT_TRUE(Refused("given to QcalInquire() is unknown, or its object was freed."));
  }
  EXPECT_EQ(QcalInquire(array, Q_RUN_STATUS, nullptr), 0);
  EXPECT_TRUE(Refused("names the wrong kind of object."));
}

}  // namespace
}  // namespace qvl::test
