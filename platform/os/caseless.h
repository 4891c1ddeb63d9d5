/*
 * Compares UTF-16 names after FoldCase, which leaves everything but A-Z unchanged, accented
 * capitals included. Equality and ordering share it, so two names are equal exactly when neither
 * sorts before the other.
 */
#pragma once

#include <algorithm>
#include <string_view>

// Comparisons of names that take A-Z for a-z, whatever the locale.
namespace qvl::os {

constexpr char16_t FoldCase(char16_t character) {
  return character >= u'A' && character <= u'Z' ? static_cast<char16_t>(character - u'A' + u'a') : character;
}

inline bool EqualsIgnoringCase(std::u16string_view left, std::u16string_view right) {
  return std::ranges::equal(left, right, {}, FoldCase, FoldCase);
}

inline bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  // A text shorter than the prefix differs in length and gives false.
  return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

struct LessIgnoringCase {
  using is_transparent = void;
  bool operator()(std::u16string_view left, std::u16string_view right) const {
    return std::ranges::lexicographical_compare(left, right, {}, FoldCase, FoldCase);
  }
};

}  // namespace qvl::os
