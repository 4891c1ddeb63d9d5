#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/table.h"

namespace qvl::cal {

// Whether a new text passes through the family's character substitution, which turns control characters
// into spaces.
enum class Substitution { None, Apply };

enum class SearchDirection { Backward, Forward };

// The family's text: UTF-16 code units in a table that always holds, and counts, a terminating null.
// Positions and lengths are in code units, and a search that fails returns kNotFound.
class CQVLString {
 public:
  static constexpr int64_t kNotFound = -1;
  static constexpr int64_t kToEnd = -1;

  CQVLString();
  CQVLString(const char16_t* text, Substitution substitution = Substitution::None);  // null is empty
  explicit CQVLString(std::u16string_view text);
  CQVLString(const char16_t* source, int64_t start, int64_t length);
  CQVLString(const CQVLString& other);
  CQVLString& operator=(const CQVLString& other);

  int64_t length() const { return count() - 1; }
  int64_t count() const { return characters_.count(); }  // with the terminator
  int64_t capacity() const { return characters_.capacity(); }
  bool empty() const { return length() == 0; }
  char16_t* data() { return characters_.data(); }
  const char16_t* data() const { return characters_.data(); }
  char16_t& operator[](int64_t index) { return characters_[index]; }
  char16_t operator[](int64_t index) const { return characters_[index]; }
  std::u16string_view view() const { return {data(), static_cast<size_t>(length())}; }
  operator std::u16string_view() const { return view(); }
  std::string ToUtf8() const;

  friend bool operator==(const CQVLString& a, const CQVLString& b) { return a.view() == b.view(); }

  // Every argument of the assignments and edits may be a part of this string.
  void Assign(std::u16string_view text);
  void AssignWideString(const char16_t* text);
  // From UTF-8. A null text leaves the string as it is; one that does not convert gives the empty string.
  void AssignNarrowString(const char* text, Substitution substitution = Substitution::None);
  // As printf; the format and its %s arguments are UTF-8.
  [[gnu::format(printf, 2, 3)]] void FormatString(const char* format, ...);
  void ClearString() { SetStringLength(0); }
  void SetStringLength(int64_t length, char16_t fill = u' ');

  CQVLString& operator+=(std::u16string_view text);
  CQVLString& operator+=(char16_t character);
  friend CQVLString operator+(CQVLString first, std::u16string_view second) { return first += second; }

  int64_t Erase(int64_t position, int64_t length);  // returns the new length
  int64_t Remove(char16_t character);               // returns how many there were
  void TrimRight(std::u16string_view set = kWhiteSpace);
  void TrimLeft(std::u16string_view set = kWhiteSpace);
  void Trim(std::u16string_view set = kWhiteSpace);
  void Trim(char16_t character) { Trim({&character, 1}); }
  void MakeLower(int64_t from = 0);  // A to Z only

  int64_t Find(char16_t character, int64_t start = 0) const;
  int64_t ReverseFind(char16_t character, int64_t start = kToEnd) const;
  // Runs off the end of the table when it fails: count() forward, kNotFound backward.
  int64_t FindFrom(char16_t character, int64_t position, SearchDirection direction) const;
  int64_t FindSubstring(std::u16string_view other) const;
  bool Contains(std::u16string_view other) const { return FindSubstring(other) != kNotFound; }

  // Ranges are cut to the text.
  CQVLString Mid(int64_t start, int64_t length = kToEnd) const;
  CQVLString Left(int64_t length) const;
  CQVLString Right(int64_t length) const;

  // Registry paths are separated by backslashes; a file path passes its own separator.
  bool AppendPathComponent(std::u16string_view component, char16_t separator = u'\\');
  CQVLString DirectoryPart(char16_t separator = u'\\') const;  // with its final separator

 private:
  static constexpr std::u16string_view kWhiteSpace =
      u" \t\n\v\f\r\u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
      u"\u2028\u2029\u202F\u205F\u3000";

  void Substitute(Substitution substitution);

  CTable1D<char16_t> characters_;
};

// A narrow copy with one byte per code unit, '?' outside ASCII, and a terminating null.
class CNarrowString : public CTable1D<char> {
 public:
  explicit CNarrowString(std::u16string_view text);
};

// The same into a buffer of size + 1 bytes, cutting the text to fit; size 0 promises room for all of it.
void CopyNarrowString(std::u16string_view text, char* buffer, int64_t size = 0);

}  // namespace qvl::cal
