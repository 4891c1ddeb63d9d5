#include "platform/core/graphics/graphics.h"

#include <gmock/gmock.h>

#include <cfloat>
#include <cmath>
#include <set>

#include "platform/core/graphics/graphics_list.h"
#include "platform/core/objects.h"
#include "support/picture.h"

namespace qvl::graphics {
namespace {

using test::Picture;
using Values = std::vector<double>;

class Graphics : public testing::Test {
 protected:
  Graphics() { QvlSetErrorHandler(nullptr, nullptr); }
  ~Graphics() override {
    for (const QVL_ID id : objects_)
      QvlFree(id);
    EXPECT_EQ(QvlTakeError(nullptr, 0), 0);
  }

  QVL_ID Keep(QVL_ID id) { return objects_.emplace_back(id); }
  QVL_ID Image(int64_t width, int64_t height) { return Keep(QbufCreate(Q_IMAGE, width, height, 1, 8)); }

  std::vector<QVL_ID> objects_;
  const QVL_ID pen_ = Keep(QvlGraphicsCreate(200, 200, 200));
};

TEST_F(Graphics, ClipsLinesFromAnywhereAndSkipsFailedPoints) {
  const QVL_ID image = Image(7, 5);
  DrawLine(pen_, image, -1e300, 0.4, 1.7e308, 0.4);
  DrawLine(pen_, image, 1, 2, 1e18, 0.5e18);
  DrawLine(pen_, image, 6, 2, 6, 2);
  DrawSegments(pen_, image, {Values{0, 0, 0}, Values{4, 4, 4}},
               {Values{DBL_MAX, NAN, 5}, Values{DBL_MAX, 4, INFINITY}});
  DrawDots(pen_, image, {Values{DBL_MAX, NAN, -0.6, 1e30, -0.5}, Values{1, 1, 1, 1, 3}});
  EXPECT_EQ(Picture(image).ToText(),
            "#######\n"
            ".......\n"
            ".#....#\n"
            "#.##...\n"
            "....##.\n");
}

TEST_F(Graphics, StaysInsideARegion) {
  const QVL_ID image = Image(6, 5);
  const QVL_ID region = Keep(QbufRegion(image, 1, 1, 4, 3));
  FillRectangle(pen_, region, -100, -100, 1e200, 1e200);
  EXPECT_EQ(Picture(image).Bounds(), (Picture::Box{1, 1, 4, 3}));
  EXPECT_EQ(Picture(image).marks().size(), 12U);
}

TEST_F(Graphics, FillsAConcavePolygonLikeAFloodOfItsOutline) {
  const Values x = {2.3, 37.5, DBL_MAX, 20.1, 45, 4}, y = {1.6, 4.2, DBL_MAX, 14.4, 27.7, 24};
  const QVL_ID filled = Image(40, 30), flooded = Image(40, 30);
  DrawPolygon(pen_, filled, {x, y}, PolygonStyle::Filled);
  DrawPolygon(pen_, flooded, {x, y}, PolygonStyle::Outline);
  EXPECT_FALSE(Picture(flooded).IsMarked(10, 14));
  FloodFill(pen_, flooded, 10, 14);
  FloodFill(pen_, flooded, 10, 14);
  FloodFill(pen_, flooded, -3, 1e99);
  EXPECT_EQ(Picture(filled).ToText(), Picture(flooded).ToText());
  EXPECT_TRUE(Picture(filled).IsMarked(10, 14) && !Picture(filled).IsMarked(30, 14));

  // Every kind of sample, and pixels of several bands, are compared whole: green has a first band and a low
  // byte of 0, like the paper around the outline.
  const QVL_ID green = Keep(QvlGraphicsCreate(0, 256, 0));
  for (const auto& [bands, type] :
       {std::pair(1, 1), {1, 16}, {1, 32 + Q_FLOAT}, {1, 64 + Q_FLOAT}, {3, 8}, {3, 16}}) {
    const auto samples = [size = 40 * 30 * bands * 8](QVL_ID image) {
      std::vector<uint8_t> bytes(size);
      QbufRead(image, bytes.data());
      return bytes;
    };
    const QVL_ID polygon = Keep(QbufCreate(Q_IMAGE, 40, 30, bands, type));
    const QVL_ID flood = Keep(QbufCreate(Q_IMAGE, 40, 30, bands, type));
    DrawPolygon(green, polygon, {x, y}, PolygonStyle::Filled);
    DrawPolygon(green, flood, {x, y}, PolygonStyle::Outline);
    FloodFill(green, flood, 10, 14);
    EXPECT_EQ(samples(polygon), samples(flood)) << bands << " bands of type " << type;
  }
}

TEST_F(Graphics, ZoomMovesMarkersButKeepsTheirSize) {
  const QVL_ID image = Image(60, 60);
  for (const auto& [setting, value] :
       {std::pair{Q_DRAW_ZOOM_X, 3}, {Q_DRAW_ZOOM_Y, 5}, {Q_DRAW_OFFSET_X, 10}, {Q_DRAW_OFFSET_Y, 20}})
    QvlGraphicsControl(pen_, setting, value);
  DrawCrosses(pen_, image, {Values{13}, Values{22}}, 2);
  EXPECT_EQ(Picture(image).Bounds(), (Picture::Box{8, 10, 12, 14}));

  const QVL_ID arrow = Image(60, 60);
  DrawArrows(pen_, arrow, {Values{13}, Values{28}}, Values{90}, 20);
  EXPECT_EQ(Picture(arrow).Bounds(), (Picture::Box{6, 22, 14, 42}));
}

TEST_F(Graphics, GivesEachKindOfImageItsColour) {
  const QVL_ID orange = Keep(QvlGraphicsCreate(1000, 100, 0));
  const auto paint = [&]<class Sample>(Sample, int64_t bands, int64_t type) {
    const QVL_ID image = Keep(QbufCreate(Q_IMAGE, 1, 1, bands, type));
    FillRectangle(orange, image, 0, 0, 0, 0);
    std::vector<Sample> samples(bands);
    QbufRead(image, samples.data());
    return samples;
  };
  using testing::ElementsAre;
  EXPECT_THAT(paint(uint8_t{}, 3, 8), ElementsAre(255, 100, 0));
  EXPECT_THAT(paint(uint16_t{}, 3, 16), ElementsAre(1000, 100, 0));
  EXPECT_THAT(paint(uint16_t{}, 1, 16), ElementsAre(358));
  EXPECT_THAT(paint(uint8_t{}, 1, 1), ElementsAre(1));
  QvlGraphicsControl(orange, Q_COLOR, Q_RGB(1, 2, 3));
  EXPECT_THAT(paint(float{}, 3, 32 + Q_FLOAT), ElementsAre(1, 2, 3));
}

TEST_F(Graphics, EveryCharacterHasAGlyphOfItsOwnWithinItsCell) {
  for (const Font font : {Font::Small, Font::Medium, Font::Large}) {
    SetControl(pen_, Control::Font, static_cast<double>(font));
    std::set<std::string> glyphs;
    for (char16_t character = u'!'; character <= u'~'; ++character) {
      const QVL_ID image = Image(24, 40);
      DrawText(pen_, image, 2, 2, {&character, 1});
      const Picture picture(image);
      EXPECT_TRUE(glyphs.insert(picture.ToText()).second) << static_cast<char>(character);
      EXPECT_GE(std::min(picture.Bounds().left, picture.Bounds().top), 2);
      EXPECT_LT(picture.Bounds().right, 2 + CellSizeOf(font).width);
      EXPECT_LT(picture.Bounds().bottom, 2 + CellSizeOf(font).height);
    }
  }
}

TEST_F(Graphics, AlignsTextOnAContrastingBackground) {
  const std::tuple<int, int, Picture::Box> kCases[] = {{Q_ALIGN_LEFT, Q_ALIGN_TOP, {50, 40, 81, 55}},
                                                       {Q_ALIGN_RIGHT, Q_ALIGN_BOTTOM, {19, 25, 50, 40}},
                                                       {Q_ALIGN_CENTER, Q_ALIGN_CENTER, {35, 33, 66, 48}}};
  QvlGraphicsControl(pen_, Q_COLOR, 0);
  QvlGraphicsControl(pen_, Q_FONT_SCALE_X, 2);
  for (const auto& [horizontal, vertical, box] : kCases) {
    QvlGraphicsControl(pen_, Q_TEXT_ALIGN_HORIZONTAL, horizontal);
    QvlGraphicsControl(pen_, Q_TEXT_ALIGN_VERTICAL, vertical);
    const QVL_ID image = Image(100, 80);
    DrawText(pen_, image, 50, 40, u"X\u00E9");
    EXPECT_EQ(Picture(image).Bounds(), box);
  }
}

TEST_F(Graphics, AListRendersWithTheSettingsOfTheTimeOfDrawing) {
  const QVL_ID list = Keep(QvlGraphicsListCreate()), direct = Image(40, 30), rendered = Image(40, 30);
  for (const QVL_ID destination : {direct, list}) {
    DrawText(pen_, destination, 1, 1, std::u16string(u"list"));
    DrawWithCallback(pen_, destination, [destination, list](QVL_ID graphics, QVL_ID image, Timing timing) {
      EXPECT_EQ(timing == Timing::Deferred, destination == list);
      DrawRectangle(graphics, image, 3, 20, 30, 25);
    });
  }
  QvlGraphicsControl(pen_, Q_COLOR, 7);
  const int64_t objects = core::LiveObjectCount();
  QvlGraphicsListRender(list, rendered);
  EXPECT_EQ(Picture(rendered), Picture(direct));
  EXPECT_TRUE(Picture(rendered).IsMarked(3, 22));
  EXPECT_EQ(core::LiveObjectCount(), objects);
}

TEST_F(Graphics, RefusesBadSettingsAndObjects) {
  const auto refused = [] { return QvlTakeError(nullptr, 0) == Q_ERROR_INVALID_PARAMETER; };
  for (const auto& [setting, value] : {std::pair<int64_t, double>{Q_FONT, 4},
                                       {Q_FONT_SCALE_X, 1e9},
                                       {Q_DRAW_ZOOM_X, 0},
                                       {Q_DRAW_OFFSET_X, NAN},
                                       {Q_TEXT_ALIGN_VERTICAL, Q_ALIGN_LEFT}}) {
    QvlGraphicsControl(pen_, setting, value);
    EXPECT_TRUE(refused()) << setting;
    EXPECT_EQ(QvlGraphicsInquire(pen_, setting), QvlGraphicsInquire(Q_DEFAULT, setting));
  }
  QvlGraphicsControl(Q_DEFAULT, Q_COLOR, 1);
  EXPECT_TRUE(refused());
  QvlGraphicsInquire(pen_, 12345);
  EXPECT_TRUE(refused());
  const QVL_ID list = Keep(QvlGraphicsListCreate());
  QvlGraphicsListRender(list, list);
  EXPECT_TRUE(refused());
}

}  // namespace
}  // namespace qvl::graphics
