/*
 * Checks the UTF-16 string, whose count includes the terminator while its view leaves it out.
 * Conversion to and from narrow text, editing, searching and path handling are each tried at their
 * limits.
 */
#include "foundation/wide_string.h"

#include <gtest/gtest.h>

namespace qvl::cal {
namespace {

TEST(WideString, CountsItsTerminator) {
  EXPECT_EQ(CQVLString().count(), 1);
  EXPECT_EQ(CQVLString().capacity(), 32);
  EXPECT_EQ(CQVLString(nullptr).capacity(), 1);
  CQVLString text = u"a";
  text.SetStringLength(3, u'x');
  EXPECT_EQ(std::u16string(text.data()), u"axx");
  EXPECT_EQ(text.count(), 4);
  // Narrow text makes room for its bytes first, and counts its characters.
  CQVLString narrow(nullptr);
  // Five bytes and a terminator need room for 6. The two bytes of the accented letter become one
  // character, which leaves a count of 5.
  narrow.AssignNarrowString("caf\xC3\xA9");
  EXPECT_EQ(std::pair(narrow.count(), narrow.capacity()), std::pair(int64_t{5}, int64_t{6}));
}

TEST(WideString, NarrowTextThatDoesNotConvertGivesTheEmptyString) {
  CQVLString text;
  text.AssignNarrowString("Maß 📐");
  EXPECT_EQ(text.view(), u"Maß 📐");
  // Characters outside ASCII become question marks, one per UTF-16 unit, so the surrogate pair
  // gives two.
  EXPECT_STREQ(CNarrowString(text).data(), "Ma? ??");
  text = u"old";
  // FF cannot occur in UTF-8, and one such byte discards the whole text, the valid "a" included.
  text.AssignNarrowString("a\xFF");
  EXPECT_EQ(text.view(), u"");
}

TEST(WideString, NullNarrowTextLeavesTheStringAsItIs) {
  CQVLString text = u"old";
  text.AssignNarrowString(nullptr);
  EXPECT_EQ(text.view(), u"old");
  EXPECT_EQ(text.count(), 4);
  EXPECT_EQ(text[3], u'\0');
}

TEST(WideString, Edits) {
  CQVLString text = u" \tÀB-C- ";
  text.Trim();
  text.MakeLower();
  EXPECT_EQ(text.view(), u"Àb-c-");
  // Appending the string to itself gives two copies with four hyphens. Remove returns how many it
  // took out, while Erase returns the new length: 6 when it starts at the end, then 4, then 3.
  text += text;
  EXPECT_EQ(text.Remove(u'-'), 4);
  EXPECT_EQ(text.Erase(6, 2), 6);
  EXPECT_EQ(text.Erase(1, 2), 4);
  EXPECT_EQ(text.Erase(3, 99), 3);
  EXPECT_EQ(text.view(), u"ÀÀb");
  text.Trim(u"bÀ");
  EXPECT_TRUE(text.empty());
  text.FormatString("%.1f %s", 2.25 + 0.5, "µm");
  EXPECT_EQ(text.view(), u"2.8 µm");
}

TEST(WideString, SearchesAndExtracts) {
  const CQVLString text = u"a.b.c";
  EXPECT_EQ(text.Find(u'.', -5), 1);
  EXPECT_EQ(text.Find(u'c', 5), CQVLString::kNotFound);
  EXPECT_EQ(text.ReverseFind(u'.'), 3);
  EXPECT_EQ(text.ReverseFind(u'.', 2), 1);
  // Unlike Find, this search reports failure as the count, one past the terminator.
  EXPECT_EQ(text.FindFrom(u'a', 1, SearchDirection::Forward), text.count());
  EXPECT_EQ(text.FindSubstring(u"b."), 2);
  EXPECT_EQ(text.Mid(2).view(), u"b.c");
  EXPECT_EQ(text.Right(99), text);
  EXPECT_EQ(text.Left(-1).view(), u"");
}

TEST(WideString, JoinsPathsWithOneSeparator) {
  const struct {
    const char16_t *start, *component, *joined;
  } cases[] = {
      {u"C:", u"a", u"C:\\a"}, {u"C", u"a", u"Ca"}, {u"C:\\", u"a", u"C:\\a"}, {u"C:", u"\\a", u"C:\\a"}};
  for (const auto& [start, component, joined] : cases) {
    CQVLString path = start;
    path.AppendPathComponent(component);
    EXPECT_EQ(path.view(), joined);
  }
  EXPECT_EQ(CQVLString(u"/a/b").DirectoryPart(u'/').view(), u"/a/");
  EXPECT_EQ(CQVLString(u"b").DirectoryPart().view(), u"");
}

}  // namespace
}  // namespace qvl::cal
