/*
 * Checks the conversion between UTF-16 and UTF-8 at the limits of both encodings, including the
 * input that each function replaces or refuses.
 */
#include "platform/os/text.h"

#include <gtest/gtest.h>

namespace qvl::os {
namespace {

TEST(Text, ConvertsEveryLengthOfSequenceBothWays) {
  // The first and last code points of each UTF-8 length: U+07FF still takes two bytes, U+0800
  // already three.
  constexpr std::u16string_view kWide = u"\x7F\x80\u07FF\u0800\uFFFF\U00010000\U0010FFFF";
  constexpr std::string_view kNarrow =
      "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  EXPECT_EQ(ToUtf8(kWide), kNarrow);
  EXPECT_EQ(FromUtf8(kNarrow), kWide);
  EXPECT_EQ(ToUtf8(u"\xD800-\xDC00"), "\uFFFD-\uFFFD");
}

TEST(Text, KeepsOnlyWellFormedTextExactly) {
  for (const std::u16string_view good : {u"", u"a\uFFFD", u"\U0010FFFF.qca", u"\xD83D\xDCF7"})
    EXPECT_EQ(ToWellFormedUtf8(good), ToUtf8(good));
  // The last one holds a valid pair, but the high surrogate before it stands alone.
  for (const std::u16string_view bad : {u"a\xD800.qca", u"\xDC00", u"\xD800", u"\xDBFF\xD800\xDC00x"})
    EXPECT_FALSE(ToWellFormedUtf8(bad)) << ToUtf8(bad);
}

TEST(Text, RefusesMalformedUtf8) {
  // Covers a stray continuation byte, an overlong form, cut sequences, an encoded surrogate and a
  // value above U+10FFFF.
  for (const char* const bad :
       {"\x80", "\xC0\x80", "\xE2\x82", "\xC2-", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
    EXPECT_FALSE(FromUtf8(bad)) << bad;
}

}  // namespace
}  // namespace qvl::os
