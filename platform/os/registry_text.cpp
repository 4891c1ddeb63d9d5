#include "platform/os/registry_text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace qvl::os {
namespace {

constexpr size_t kLongestKeyName = 255;
constexpr size_t kDeepestKey = 512;
constexpr size_t kEscapeDigits = 4;  // "%00E9" is U+00E9.
constexpr size_t kByteDigits = 2;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
constexpr std::u16string_view kBlanks = u" \t\r\uFEFF";  // Some editors begin with a byte-order mark.

// By RegistryValueType.
constexpr std::array<std::u16string_view, 7> kTypeNames = {u"other", u"dword",  u"string", u"binary",
                                                           u"qword", u"expand", u"multi"};

bool IsPrintable(char16_t character) { return character >= u' ' && character <= u'~'; }

bool IsWordCharacter(char16_t character) {
  const char16_t lower = FoldCase(character);
  return (lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9') || lower == u'_' ||
         lower == u'-';
}

template <typename Number>
std::optional<Number> ParseDigits(std::u16string_view text, int base) {
  if (!std::ranges::all_of(text, IsWordCharacter))
    return std::nullopt;
  const std::string digits(text.begin(), text.end());
  Number number{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return number;
}

// Decimal or hexadecimal; a negative number stands for its two's complement.
template <typename Unsigned>
std::optional<Unsigned> ParseNumber(std::u16string_view word) {
  constexpr std::u16string_view kHexadecimalPrefix = u"0x";
  if (StartsWithIgnoringCase(word, kHexadecimalPrefix))
    return ParseDigits<Unsigned>(word.substr(kHexadecimalPrefix.size()), kHexadecimal);
  if (word.starts_with(u'-'))
    return ParseDigits<std::make_signed_t<Unsigned>>(word, kDecimal);
  return ParseDigits<Unsigned>(word, kDecimal);
}

// Takes the tokens of one line from its front, and the blanks before them.
class LineReader {
 public:
  explicit LineReader(std::u16string_view line) : rest_(line) {}

  bool AtEndOrComment() {
    SkipBlanks();
    return rest_.empty() || rest_.front() == u'#';
  }

  bool Take(char16_t mark) {
    SkipBlanks();
    if (!rest_.starts_with(mark))
      return false;
    rest_.remove_prefix(1);
    return true;
  }

  std::u16string_view TakeWord() {
    SkipBlanks();
    return TakeFront(std::ranges::find_if_not(rest_, IsWordCharacter) - rest_.begin());
  }

  // The text up to the closing mark, with its escapes resolved.
  std::optional<std::u16string> TakeUntil(char16_t closing) {
    std::u16string text;
    while (!rest_.empty()) {
      const char16_t character = TakeFront(1).front();
      if (character == closing)
        return text;
      const auto code = character == u'%' ? TakeEscape() : std::optional<uint16_t>(character);
      if (!code)
        break;
      text += static_cast<char16_t>(*code);
    }
    return std::nullopt;
  }

 private:
  void SkipBlanks() { TakeFront(rest_.find_first_not_of(kBlanks)); }

  std::u16string_view TakeFront(size_t count) {
    const std::u16string_view front = rest_.substr(0, count);
    rest_.remove_prefix(front.size());
    return front;
  }

  std::optional<uint16_t> TakeEscape() {
    return ParseDigits<uint16_t>(TakeFront(kEscapeDigits), kHexadecimal);
  }

  std::u16string_view rest_;
};

std::optional<RegistryValue> ParseBytes(LineReader& line, RegistryValueType type) {
  RegistryValue value{type};
  while (!line.Take(u'>')) {
    const std::optional byte = ParseDigits<uint8_t>(line.TakeWord(), kHexadecimal);
    if (!byte)
      return std::nullopt;
    value.data.push_back(std::byte{*byte});
  }
  return value;
}

std::optional<RegistryValue> ParseTexts(LineReader& line, RegistryValueType type) {
  std::vector<std::u16string> texts;
  while (line.Take(u'"')) {
    std::optional text = line.TakeUntil(u'"');
    if (!text)
      return std::nullopt;
    texts.push_back(std::move(*text));
  }
  if (type == RegistryValueType::MultiString)
    return RegistryValue::FromTexts(texts);
  if (texts.size() != 1)
    return std::nullopt;
  return RegistryValue::FromText(texts.front(), type);
}

std::optional<RegistryValue> ParseValue(LineReader& line) {
  const std::u16string_view typeName = line.TakeWord();
  const auto known = std::ranges::find_if(
      kTypeNames, [&](std::u16string_view name) { return EqualsIgnoringCase(name, typeName); });
  if (known == kTypeNames.end() || !line.Take(u':'))
    return std::nullopt;
  const auto type = static_cast<RegistryValueType>(known - kTypeNames.begin());
  if (line.Take(u'<'))
    return ParseBytes(line, type);

  switch (type) {
    case RegistryValueType::Dword:
      if (const std::optional number = ParseNumber<uint32_t>(line.TakeWord()))
        return RegistryValue::FromDword(*number);
      break;
    case RegistryValueType::Qword:
      if (const std::optional number = ParseNumber<uint64_t>(line.TakeWord()))
        return RegistryValue::FromQword(*number);
      break;
    case RegistryValueType::String:
    case RegistryValueType::ExpandString:
    case RegistryValueType::MultiString: return ParseTexts(line, type);
    case RegistryValueType::Binary:
    case RegistryValueType::Other: break;
  }
  return std::nullopt;
}

// `key` is the path of the latest heading.
bool ParseLine(LineReader line, std::u16string& key, RegistryContents& contents) {
  if (line.AtEndOrComment())
    return true;

  if (line.Take(u'[')) {
    const std::optional path = line.TakeUntil(u']');
    if (!path || !IsValidRegistryPath(*path))
      return false;
    key = *path;
    contents.try_emplace(key);
    return line.AtEndOrComment();
  }

  const std::optional name = line.Take(u'"') ? line.TakeUntil(u'"') : std::u16string(line.TakeWord());
  if (!name || !line.Take(u'='))
    return false;
  std::optional value = ParseValue(line);
  if (!value)
    return false;
  StoreValue(contents[key], *name, std::move(*value));
  return line.AtEndOrComment();
}

std::string FormatHexadecimal(unsigned number, int digits) {
  std::array<char, kEscapeDigits + 1> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, static_cast<uint16_t>(number));
  return text.data();
}

std::string Enclose(char opening, std::u16string_view text, char closing) {
  std::string enclosed(1, opening);
  for (const char16_t character : text) {
    if (IsPrintable(character) && character != u'%' && character != static_cast<unsigned char>(closing))
      enclosed += static_cast<char>(character);
    else
      enclosed += '%' + FormatHexadecimal(character, kEscapeDigits);
  }
  return enclosed + closing;
}

std::string Quote(std::u16string_view text) { return Enclose('"', text, '"'); }

std::string FormatName(std::u16string_view name) {
  const bool isWord = !name.empty() && std::ranges::all_of(name, IsWordCharacter);
  return isWord ? std::string(name.begin(), name.end()) : Quote(name);
}

template <typename Items, typename Format>
std::string JoinWithBlanks(const Items& items, Format format) {
  std::string joined;
  for (const auto& item : items)
    joined.append(joined.empty() ? "" : " ").append(format(item));
  return joined;
}

// In the type's own notation where that gives the same bytes back, otherwise byte by byte.
std::string FormatData(const RegistryValue& value) {
  if (const std::optional number = value.AsDword())
    return std::to_string(*number);
  if (const std::optional number = value.AsQword())
    return std::to_string(*number);
  const bool isText =
      value.type == RegistryValueType::String || value.type == RegistryValueType::ExpandString;
  if (isText && value == RegistryValue::FromText(value.Text(), value.type))
    return Quote(value.Text());
  if (value == RegistryValue::FromTexts(value.Texts()))
    return JoinWithBlanks(value.Texts(), Quote);
  const auto formatByte = [](std::byte byte) {
    return FormatHexadecimal(std::to_integer<unsigned>(byte), kByteDigits);
  };
  return '<' + JoinWithBlanks(value.data, formatByte) + '>';
}

}  // namespace

bool IsValidRegistryPath(std::u16string_view path) {
  if (path.empty())
    return true;
  for (size_t depth = 1; depth <= kDeepestKey; ++depth) {
    const std::u16string_view name = path.substr(0, path.find(u'\\'));
    if (name.empty() || name.size() > kLongestKeyName)
      return false;
    if (name.size() == path.size())
      return true;
    path.remove_prefix(name.size() + 1);
  }
  return false;
}

std::optional<RegistryContents> ParseRegistryText(std::u16string_view text) {
  RegistryContents contents;
  std::u16string key;
  while (!text.empty()) {
    const std::u16string_view line = text.substr(0, text.find(u'\n'));
    if (!ParseLine(LineReader(line), key, contents))
      return std::nullopt;
    text.remove_prefix(std::min(line.size() + 1, text.size()));
  }
  return contents;
}

std::string FormatRegistryText(const RegistryContents& contents) {
  std::string text;
  for (const auto& [path, values] : contents) {
    text.append(text.empty() ? "" : "\n").append(Enclose('[', path, ']')).append("\n");
    for (const auto& [name, value] : values) {
      const std::u16string_view typeName = kTypeNames[static_cast<size_t>(value.type)];
      text += FormatName(name) + " = " + FormatName(typeName) + ':' + FormatData(value) + '\n';
    }
  }
  return text;
}

void StoreValue(std::vector<NamedRegistryValue>& values, std::u16string_view name, RegistryValue value) {
  for (NamedRegistryValue& stored : values) {
    if (EqualsIgnoringCase(stored.name, name)) {
      stored.value = std::move(value);
      return;
    }
  }
  values.push_back({std::u16string(name), std::move(value)});
}

}  // namespace qvl::os
