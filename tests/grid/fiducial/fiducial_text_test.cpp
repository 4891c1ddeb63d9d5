/*
 * Checks how the text of a grid fiducial is turned into a unit, spacings and offsets, and which
 * status is returned when it cannot be. The parser works in place: it takes the text from the
 * content object and writes its results into the same object. Spacings are compared exactly, so
 * the way they are computed matters.
 */
#include "grid/fiducial/fiducial_text.h"

#include <gtest/gtest.h>

namespace qvl::cal::grid {
namespace {

TEST(FiducialText, GivesUnitSpacingsAndOffsets) {
  // Two-digit offsets count from 50, so 52 and 48 give 2 and -2; three-digit ones count from 500,
  // so 512 and 493 give 12 and -7. Characters after the needed digits are ignored, as in the lot
  // number.
  const struct {
    const char16_t* text;
    int32_t unitIndex;
    double columnSpacing, rowSpacing;
    int64_t columnOffset, rowOffset;
  } cases[] = {
      // A spacing is its mantissa times the nearest double to its power of ten.
      {u"00355", 3, 5, 5, 0, 0},
      {u"00403 lot 7", 4, 3 * 1e-5, 3 * 1e-5, 0, 0},
      {u"0019912345", 1, 9e4, 9e4, 0, 0},
      {u"087437", 7, 3 * 0.1, 7 * 0.1, 0, 0},
      {u"1636125", 3, 12.5, 12.5, 0, 0},
      {u"2423115999", 2, 0.0115, 0.0999, 0, 0},
      {u"323555248", 3, 5, 5, 2, -2},
      {u"323550099", 3, 5, 5, -50, 49},
      {u"64355000999", 3, 5, 5, -500, 499},
      {u"8836125100512493", 3, 12.5, 10, 12, -7},
  };
  for (const auto& expected : cases) {
    // Offsets start at 1, so a text that has none must set them to 0 itself.
    GridFiducialContent content = {.columnOffset = 1, .rowOffset = 1, .text = expected.text};
    SCOPED_TRACE(content.text.ToUtf8());
    ASSERT_EQ(ParseGridFiducialText(content), FiducialStatus::Read);
    EXPECT_EQ(content.unitIndex, expected.unitIndex);
    EXPECT_EQ(content.columnSpacing, expected.columnSpacing);
    EXPECT_EQ(content.rowSpacing, expected.rowSpacing);
    EXPECT_EQ(content.columnOffset, expected.columnOffset);
    EXPECT_EQ(content.rowOffset, expected.rowOffset);
  }
}

TEST(FiducialText, SaysWhatIsWrongWithIt) {
  using enum FiducialStatus;
  // Only plain digits at the very start count. The last text is the last valid one above without
  // its final digit.
  const std::pair<const char16_t*, FiducialStatus> cases[] = {
      {u"", TooFewDigits},
      {u"0035", TooFewDigits},
      {u" 00355", TooFewDigits},
      {u"0035\uFF15", TooFewDigits},  // a full-width five
      {u"01355", UnknownVersion},
      {u"36355", UnknownVersion},
      {u"97355", UnknownVersion},
      {u"96355", InvalidHeader},
      {u"08355", TooShortForHeader},
      {u"3235552ab48", TooShortForHeader},
      {u"883612510051249", TooShortForHeader},
  };
  for (const auto& [text, status] : cases) {
    GridFiducialContent content = {.text = text};
    EXPECT_EQ(ParseGridFiducialText(content), status) << content.text.ToUtf8();
  }
}

}  // namespace
}  // namespace qvl::cal::grid
