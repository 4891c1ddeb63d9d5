#include "foundation/wide_string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/os/caseless.h"
#include "platform/os/text.h"

namespace qvl::cal {
namespace {

constexpr int64_t kGrowthStep = 32;

int64_t ToIndex(size_t position) {
  return position == std::u16string_view::npos ? CQVLString::kNotFound : static_cast<int64_t>(position);
}

}  // namespace

CQVLString::CQVLString() {
  characters_.SetGrowthStep(kGrowthStep);
  characters_.AppendToTable(u'\0');
}

CQVLString::CQVLString(const char16_t* text, Substitution substitution) {
  AssignWideString(text);
  Substitute(substitution);
}

CQVLString::CQVLString(std::u16string_view text) { Assign(text); }

CQVLString::CQVLString(const char16_t* source, int64_t start, int64_t length)
    : CQVLString(std::u16string_view(source + start, length)) {}

CQVLString::CQVLString(const CQVLString& other) {
  characters_.SetGrowthStep(kGrowthStep);
  Assign(other);
}

CQVLString& CQVLString::operator=(const CQVLString& other) {
  if (this != &other)
    Assign(other);
  return *this;
}

std::string CQVLString::ToUtf8() const { return os::ToUtf8(view()); }

void CQVLString::Assign(std::u16string_view text) {
  // A part of this string fits in the present storage, which therefore stays in place.
  characters_.SetTableCount(std::ssize(text) + 1);
  std::char_traits<char16_t>::move(data(), text.data(), text.size());
  characters_.back() = u'\0';
}

void CQVLString::AssignWideString(const char16_t* text) { Assign(text != nullptr ? text : u""); }

void CQVLString::AssignNarrowString(const char* text, Substitution substitution) {
  if (text == nullptr)
    return;
  const std::string_view narrow = text;
  // A character takes at least one byte, so this is room enough.
  characters_.ReserveTableCapacity(std::ssize(narrow) + 1);
  Assign(os::FromUtf8(narrow).value_or(u""));
  Substitute(substitution);
}

void CQVLString::FormatString(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text(std::max(std::vsnprintf(nullptr, 0, format, arguments), 0), '\0');
  va_end(arguments);
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  AssignNarrowString(text.c_str());
}

void CQVLString::SetStringLength(int64_t length, char16_t fill) {
  length = std::max<int64_t>(length, 0);
  const int64_t kept = std::min(this->length(), length);
  characters_.SetTableCount(length + 1);
  std::fill(data() + kept, data() + length, fill);
  characters_.back() = u'\0';
}

CQVLString& CQVLString::operator+=(std::u16string_view text) {
  const std::u16string addition(text);  // Growing may move what `text` refers to.
  const int64_t start = length();
  SetStringLength(start + std::ssize(addition));
  std::ranges::copy(addition, data() + start);
  return *this;
}

CQVLString& CQVLString::operator+=(char16_t character) {
  SetStringLength(length() + 1, character);
  return *this;
}

int64_t CQVLString::Erase(int64_t position, int64_t length) {
  if (position >= 0 && position < this->length() && length > 0)
    characters_.RemoveElements(position, std::min(length, this->length() - position));
  return this->length();
}

int64_t CQVLString::Remove(char16_t character) {
  const int64_t oldLength = length();
  SetStringLength(std::remove(data(), data() + oldLength, character) - data());
  return oldLength - length();
}

void CQVLString::TrimRight(std::u16string_view set) {
  SetStringLength(ToIndex(view().find_last_not_of(set)) + 1);
}

void CQVLString::TrimLeft(std::u16string_view set) {
  Assign(view().substr(std::min(view().find_first_not_of(set), view().size())));
}

void CQVLString::Trim(std::u16string_view set) {
  TrimRight(set);
  TrimLeft(set);
}

void CQVLString::MakeLower(int64_t from) {
  for (int64_t i = std::max<int64_t>(from, 0); i < length(); ++i)
    characters_[i] = os::FoldCase(characters_[i]);
}

int64_t CQVLString::Find(char16_t character, int64_t start) const {
  return ToIndex(view().find(character, std::max<int64_t>(start, 0)));
}

int64_t CQVLString::ReverseFind(char16_t character, int64_t start) const {
  return ToIndex(view().rfind(character, start < 0 ? length() : start));
}

int64_t CQVLString::FindFrom(char16_t character, int64_t position, SearchDirection direction) const {
  if (direction == SearchDirection::Backward)
    return position < 0 ? kNotFound : ReverseFind(character, position);
  const int64_t index = Find(character, position);
  return index == kNotFound ? count() : index;
}

int64_t CQVLString::FindSubstring(std::u16string_view other) const { return ToIndex(view().find(other)); }

CQVLString CQVLString::Mid(int64_t start, int64_t length) const {
  return CQVLString(
      view().substr(std::clamp<int64_t>(start, 0, this->length()), length < 0 ? this->length() : length));
}

CQVLString CQVLString::Left(int64_t length) const { return Mid(0, std::max<int64_t>(length, 0)); }

CQVLString CQVLString::Right(int64_t length) const {
  return Mid(this->length() - std::max<int64_t>(length, 0));
}

bool CQVLString::AppendPathComponent(std::u16string_view component, char16_t separator) {
  const bool separate = length() >= 2 && !view().ends_with(separator) && !component.starts_with(separator);
  *this += std::u16string(separate ? 1 : 0, separator).append(component);
  return true;
}

CQVLString CQVLString::DirectoryPart(char16_t separator) const { return Left(ReverseFind(separator) + 1); }

void CQVLString::Substitute(Substitution substitution) {
  if (substitution == Substitution::Apply)
    std::replace_if(
        data(), data() + length(), [](char16_t character) { return character < u' '; }, u' ');
}

CNarrowString::CNarrowString(std::u16string_view text) : CTable1D(std::ssize(text) + 1) {
  CopyNarrowString(text, data());
}

void CopyNarrowString(std::u16string_view text, char* buffer, int64_t size) {
  constexpr char16_t kLastAscii = 0x7F;
  for (const char16_t character : size > 0 ? text.substr(0, size) : text)
    *buffer++ = character <= kLastAscii ? static_cast<char>(character) : '?';
  *buffer = '\0';
}

}  // namespace qvl::cal
