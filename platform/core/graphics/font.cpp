/*
 * Paints one line of text as pen strokes over a filled background. PaintText works out the cell
 * size, aligns the whole text to the anchor and fills the background, then takes the text one
 * UTF-16 unit at a time: StrokesOf finds the glyph's digits and PaintGlyph joins their points with
 * lines on a Canvas. The table is drawn for the small font's cell; other sizes come from scaling
 * the points and widening the pen.
 */
#include "platform/core/graphics/font.h"

#include <algorithm>

namespace qvl::graphics {
namespace {

// The strokes of a glyph are separated by blanks. A stroke is a chain of points, each two hexadecimal digits:
// its column and its row in the small font's cell. Capitals span the rows 2 to C, small letters 5 to C.
struct Glyph {
  char character;
  // A dot is written as the same point twice, as in "4242", since a stroke of one point paints
  // nothing.
  std::string_view strokes;
};

// clang-format off
constexpr Glyph kGlyphs[] = {
    {' ', ""}, {'!', "4249 4B4C"}, {'"', "2225 5255"}, {'#', "232B 535B 1565 1969"},
    {'$', "64533324263757686A5B3B2A 414D"}, {'%', "1B63 1232341412 4A6A6C4C4A"},
    {'&', "7C252332425354191B2C4C78"}, {'\'', "4245"}, {'(', "52343B5D"}, {')', "32545B3D"},
    {'*', "444A 2569 2965"}, {'+', "444A 1777"}, {',', "3B4B4D3E 3C3C"}, {'-', "1767"}, {'.', "3B4B4C3C3B"},
    {'/', "1C62"},
    {'0', "3242646A4C3C1A1432"}, {'1', "24424C 2C6C"}, {'2', "13225263651A1C6C"},
    {'3', "13225263665737 57686B5C2C1B"}, {'4', "5C52181969"}, {'5', "62121656676B5C2C1B"},
    {'6', "5232141B2C5C6B675616"}, {'7', "1262633C"}, {'8', "271613225263665727181B2C5C6B6857"},
    {'9', "2C4C6A63522213172868"},
    {':', "3545463635 3B4B4C3C3B"}, {';', "3545463635 3B4B4D3E 3C3C"}, {'<', "63276B"}, {'=', "1565 1969"},
    {'>', "23672B"}, {'?', "13225263654749 4B4C"}, {'@', "6C2C1B132262737939355559"},
    {'A', "1C153242656C 1868"}, {'B', "1C125263665717 57686B5C1C"}, {'C', "635222131B2C5C6B"},
    {'D', "1C1242646A4C1C"}, {'E', "62121C6C 1757"}, {'F', "62121C 1757"}, {'G', "635222131B2C5C6B6747"},
    {'H', "121C 626C 1767"}, {'I', "2262 424C 2C6C"}, {'J', "32626B5C2C1B1A"}, {'K', "121C 62276C"},
    {'L', "121C6C"}, {'M', "1C1248727C"}, {'N', "1C126C62"}, {'O', "2252636B5C2C1B1322"},
    {'P', "1C125263675818"}, {'Q', "2252636B5C2C1B1322 4A7D"}, {'R', "1C125263665717 376C"},
    {'S', "63522213162757686B5C2C1B"}, {'T', "1272 424C"}, {'U', "121B2C5C6B62"}, {'V', "124C72"},
    {'W', "122C476C72"}, {'X', "127C 721C"}, {'Y', "124772 474C"}, {'Z', "1262631B1C6C"},
    {'[', "52323D5D"}, {'\\', "126C"}, {']', "32525D3D"}, {'^', "154275"}, {'_', "0E7E"}, {'`', "3254"},
    {'a', "2555666C 6828191B2C5C6B"}, {'b', "121C 162555666B5C2C1B"}, {'c', "665525161B2C5C6B"},
    {'d', "626C 665525161B2C5C6B"}, {'e', "1868665525161B2C5C6B"}, {'f', "6242333C 1555"},
    {'g', "656E5F2F 665525161A2B5B6A"}, {'h', "121C 162555666C"}, {'i', "25454C 2C6C 4242"},
    {'j', "35555E4F2F1E 5252"}, {'k', "121C 55286C"}, {'l', "22424C 2C6C"}, {'m', "1C1535464C 465565767C"},
    {'n', "151C 162555666C"}, {'o', "2555666B5C2C1B1625"}, {'p', "151F 162555666B5C2C1B"},
    {'q', "656F 665525161B2C5C6B"}, {'r', "151C 17355566"}, {'s', "66552516172858696B5C2C1B"},
    {'t', "323B4C6C 1565"}, {'u', "151B2C5C6B 656C"}, {'v', "154C75"}, {'w', "152C486C75"},
    {'x', "156C 651C"}, {'y', "154C 753E2F1F"}, {'z', "15651C6C"},
    {'{', "625243463727 37484C5D6D"}, {'|', "414E"}, {'}', "223243465767 57484C3D2D"}, {'~', "182737586877"},
};
// clang-format on

std::string_view StrokesOf(char16_t character) {
  const Glyph* const glyph = std::ranges::find(kGlyphs, character, &Glyph::character);
  // The entry for '?' has to stay in the table, or this recursion would not end.
  return glyph != std::end(kGlyphs) ? glyph->strokes : StrokesOf(u'?');
}

double DigitValue(char digit) {
  // The digits must be capitals: for a small letter, find returns npos, which puts the point far
  // away.
  return static_cast<double>(std::string_view("0123456789ABCDEF").find(digit));
}

// Points are snapped to pixels, so that the stems of all letters are equally sharp.
void PaintGlyph(Canvas& canvas, std::string_view strokes, Position corner, Position scale) {
  const auto pointAt = [&](size_t index) {
    return Position{corner.x + std::floor(DigitValue(strokes[index]) * scale.x),
                    corner.y + std::floor(DigitValue(strokes[index + 1]) * scale.y)};
  };
  // In "4249 4B4C", index 0 gives the line from (4, 2) to (4, 9). At index 2 a blank follows, so
  // the extra step leads to index 5, where the next stroke starts.
  for (size_t index = 0; index + 2 < strokes.size(); index += 2) {
    if (strokes[index + 2] == ' ')
      ++index;
    else
      canvas.Line({pointAt(index), pointAt(index + 2)});
  }
}

// The first of `extent` pixels that are aligned with the anchor.
double Align(double anchor, double extent, Alignment alignment) {
  // With anchor 10 and extent 8, centring gives Snap(6.5) = 7, so pixels 7 to 14; left gives 10 to
  // 17 and right 3 to 10.
  if (alignment == Alignment::Center)
    return Snap(anchor - (extent - 1) / 2);
  return alignment == Alignment::Left || alignment == Alignment::Top ? Snap(anchor)
                                                                     : Snap(anchor) - extent + 1;
}

Color BackgroundFor(const Color& ink) { return ink.bands == Color().bands ? Settings().color : Color(); }

}  // namespace

void PaintText(const core::ImageBufferInfo& image, const Settings& settings, Position anchor,
               std::u16string_view text) {
  // An empty text has width 0, for which FillRectangle, which orders its corners, would still
  // paint two columns.
  if (text.empty() || !anchor.IsUsable())
    return;
  const CellSize unscaled = CellSizeOf(settings.font);
  const CellSize cell = {unscaled.width * settings.fontScaleX, unscaled.height * settings.fontScaleY};
  const double width = std::ceil(cell.width * static_cast<double>(text.size()));
  const double height = std::ceil(cell.height);
  const Position corner = {Align(anchor.x, width, settings.horizontalAlignment),
                           Align(anchor.y, height, settings.verticalAlignment)};
  // The background goes first, as it would cover the strokes. Both corners are inclusive, hence
  // the - 1.
  Canvas(image, BackgroundFor(settings.color))
      .FillRectangle(corner, {corner.x + width - 1, corner.y + height - 1});

  const CellSize design = CellSizeOf(Font::Small);
  const Position scale = {cell.width / design.width, cell.height / design.height};
  Canvas canvas(image, settings.color);
  // The large font at font scale 1 gets a pen of 2 by 2 pixels. A scale of 0.4 snaps to 0, and a
  // pen of 0 pixels would reach backwards from its path, so 1 is the least.
  canvas.SetPen(std::max(Snap(scale.x), 1.0), std::max(Snap(scale.y), 1.0));
  for (size_t index = 0; index < text.size(); ++index) {
    // Computed from the index, so that rounding does not add up: cells 9.6 wide start at 0, 9 and
    // 19.
    const double left = corner.x + std::floor(cell.width * static_cast<double>(index));
    PaintGlyph(canvas, StrokesOf(text[index]), {left, corner.y}, scale);
  }
}

}  // namespace qvl::graphics
