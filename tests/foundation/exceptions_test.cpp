#include "foundation/exceptions.h"

#include <gtest/gtest.h>

namespace qvl::cal {
namespace {

template <class Caught>
const void* AddressCaught(const CQVLException& error) {
  try {
    error.ThrowException();
  } catch (const Caught* caught) {
    return caught;
  }
  return nullptr;
}

TEST(StaticErrors, ThrowTheirOwnAddressAsAnyBase) {
  const auto& noMemory = xGeneric::kStatic<xGeneric::CNoMemory>;
  EXPECT_EQ(AddressCaught<xGeneric::CNoMemoryBase>(*StaticErrorObjects[0]), &noMemory);
  EXPECT_EQ(AddressCaught<void>(noMemory), &noMemory);
  for (const CReportableException* const error : StaticErrorObjects) {
    EXPECT_EQ(AddressCaught<CQVLException>(*error), error);
    EXPECT_EQ(error->kind == CReportableException::Kind::TextsAndNumber, error->errorNumber != 0);
  }
}

}  // namespace
}  // namespace qvl::cal
