/*
 * Checks the static error objects, which are thrown by pointer, so that a handler gets the object
 * itself and no copy. One test catches them through their base classes, the other compares the
 * fields that go with each kind of error.
 */
#include "foundation/exceptions.h"

#include <gtest/gtest.h>

namespace qvl::cal {
namespace {

using xGeneric::CNoMemory;
using xGeneric::kStatic;

// Returns the address that a handler for Caught* receives, or nullptr if the exception passes that
// handler by and ends in the catch-all. The tests compare it with the object's own address, so a
// base class that lay at an offset inside the object would fail them.
template <class Caught>
const void* AddressCaught(const CQVLException& error) {
  try {
    error.ThrowException();
  } catch (Caught* caught) {
    return caught;
  } catch (...) {
  }
  return nullptr;
}

// Handlers are written for mutable pointers as often as for constant ones.
TEST(StaticErrors, ThrowTheirOwnAddressAsAPointerToAnyBase) {
  const CNoMemory& noMemory = kStatic<CNoMemory>;
  ASSERT_EQ(StaticErrorObjects[0], &noMemory);
  const CQVLException& thrown = noMemory;
  EXPECT_EQ(AddressCaught<CNoMemory>(thrown), &noMemory);
  EXPECT_EQ(AddressCaught<xGeneric::CNoMemoryBase>(thrown), &noMemory);
  EXPECT_EQ(AddressCaught<const xGeneric::CNoMemoryBase>(thrown), &noMemory);
  EXPECT_EQ(AddressCaught<xGeneric::CGenericInvalidOperation>(thrown), nullptr);
  for (const CReportableException* const error : StaticErrorObjects) {
    EXPECT_EQ(AddressCaught<CReportableException>(*error), error);
    EXPECT_EQ(AddressCaught<CQVLException>(*error), error);
    EXPECT_EQ(AddressCaught<void>(*error), error);
    EXPECT_EQ(AddressCaught<const void>(*error), error);
  }
}

TEST(StaticErrors, HoldTheFieldsOfTheirKind) {
  for (const CReportableException* const error : StaticErrorObjects) {
    const bool numbered = error->kind == CReportableException::Kind::TextsAndNumber;
    // Only two kinds may occur among the static objects, so numbered decides the other one;
    // Kind::Number needs the local type below.
    EXPECT_EQ(error->kind == CReportableException::Kind::Texts, !numbered);
    EXPECT_EQ(error->errorNumber != 0 && error->errorSubIndex != 0, numbered);
    EXPECT_EQ(error->categoryText != nullptr, error->errorCode != 0);
  }
  EXPECT_EQ(kStatic<CNoMemory>.messageText, nullptr);

  struct NumberOnly final : CReportableException {
    constexpr NumberOnly() : CReportableException(FamilyErrorNumber{42, 1}) {}
    void ThrowException() const override { throw this; }
  };
  constexpr NumberOnly kNumberOnly;
  EXPECT_EQ(kNumberOnly.kind, CReportableException::Kind::Number);
  EXPECT_EQ(kNumberOnly.errorNumber, 42);
  EXPECT_EQ(kNumberOnly.errorSubIndex, 1);
  EXPECT_EQ(kNumberOnly.errorCode, 0);
  EXPECT_EQ(kNumberOnly.categoryText, nullptr);
  EXPECT_EQ(kNumberOnly.messageText, nullptr);
  // The bitwise or is 0 only if both fields are.
  EXPECT_EQ(kNumberOnly.extra1 | kNumberOnly.extra2, 0);
}

}  // namespace
}  // namespace qvl::cal
