// The actions on buffers, graphics, image files and the library as a whole.
#include <qvl/qvlio.h>

#include "reliability/caller.h"

namespace qvl::test {
namespace {

// 524288 pixels, counted without the bands. Ordinary sides end at 90, which makes 8100 at most, so
// only hostile sizes come near.
constexpr int64_t kMostPixels = 1 << 19;

int64_t SampleType(Caller& c) {
  return c.Code({1, 8, 8, 8, 16, 32, 8 + Q_SIGNED, 16 + Q_SIGNED, 32 + Q_SIGNED, 32 + Q_FLOAT, 64 + Q_FLOAT});
}

// One in five draws from 1 to 3, to reach images too small for a neighbourhood.
int64_t Side(Caller& c) { return c.Integer(1, c.Chance(0.2) ? 3 : 90); }

Kind KindOfBuffer(int64_t kind) {
  // Whatever is neither image nor table counts as an array, a hostile kind included, so a buffer
  // that is granted still gets an entry.
  return kind == Q_IMAGE ? Kind::Image : kind == Q_LUT ? Kind::Lut : Kind::Array;
}

// All zeros for what is no buffer.
QbufShape ShapeOf(QVL_ID id) {
  QbufShape shape{};
  // Called directly and not through the Caller, whose record of the latest call stays as it was;
  // Keep relies on that. TakeError discards this call's error, so that the next End doesn't take
  // it for its own.
  QbufDescribe(id, &shape);
  TakeError();
  return shape;
}

// A buffer may well be granted that would take minutes to go through.
QVL_ID KeepIfSmall(Caller& c, Kind kind, QVL_ID id) {
  // A failed creation has an area of 0 and so reaches Keep, which compares the Q_NULL with the
  // error. A buffer that is too large is freed without ever being held.
  if (const QbufShape shape = ShapeOf(id); shape.width * shape.height <= kMostPixels)
    return c.Keep(kind, id);
  QvlFree(id);
  return Q_NULL;
}

void Transfer(Caller& c, QVL_ID id) {
  const QbufShape shape = ShapeOf(id);
  // Rounds the bits of a sample up to bytes: 1 gives 8 / 8 = 1, and 16 gives 23 / 8 = 2. The mask
  // drops the flags above the low byte.
  std::vector<uint8_t> bytes(shape.width * shape.height * shape.bands * (((shape.type & 0xFF) + 7) / 8));
  QVL_CALL(c, QbufRead, id, c.Pointer(bytes.data()));
  // Bytes of 0xFF and 0x7F side by side can turn floating-point samples into NaN. The test for
  // empty keeps Between from getting a range that ends at -1.
  for (int64_t i = c.Between(0, 3000); i > 0 && !bytes.empty(); --i)
    bytes[c.Between(0, std::ssize(bytes) - 1)] = c.OneOf<int64_t>({0xFF, 0x7F, c.Between(0, 0xFF)});
  QVL_CALL(c, QbufWrite, id, c.Pointer(bytes.data()));
}

void Create(Caller& c) {
  const int64_t kind = c.Code({Q_IMAGE, Q_IMAGE, Q_IMAGE, Q_IMAGE, Q_ARRAY, Q_LUT});
  const int64_t width = Side(c), height = Side(c), bands = c.Code({1, 1, 3});
  Transfer(c, NewBuffer(c, kind, width, height, bands, SampleType(c)));
}

void Wrap(Caller& c) {
  const int64_t width = c.Between(1, 70), height = c.Between(1, 40), type = SampleType(c);
  // Up to two spare pixels pad each row: 10 pixels of 16 bits with 2 spare take 24 bytes. One-bit
  // samples would give 0 bytes, hence the minimum of 1.
  const int64_t rowBytes = (width + c.Between(0, 2)) * std::max<int64_t>(1, (type & 0x7F) / 8);
  // The extra byte leaves room for a start shifted by one, which misaligns the pixels yet keeps
  // all rows inside the block.
  std::byte* const pixels = c.Memory(rowBytes * height + 1) + (c.Strikes() ? 1 : 0);
  c.Keep(Kind::Image,
         QVL_CALL(c, QbufWrap, c.Pointer(pixels), c.Count(width), c.Count(height), c.Count(rowBytes), type));
}

void Region(Caller& c) {
  const QVL_ID parent = c.Id(Kind::Image);
  // If the description fails and leaves this as it is, the region below is ordinarily the single
  // pixel at 0, 0.
  QbufShape shape{1, 1};
  QVL_CALL(c, QbufDescribe, parent, c.Pointer(&shape));
  // For a width of 90, x is at most 30 and the region at most 90 - x wide, so ordinary values stay
  // inside the parent.
  const int64_t x = c.Between(0, shape.width / 3), y = c.Between(0, shape.height / 3);
  c.Keep(c.Holds(parent, Kind::Image) ? Kind::Image : Kind::Array,
         QVL_CALL(c, QbufRegion, parent, c.Integer(x), c.Integer(y), c.Integer(1, shape.width - x),
                  c.Integer(1, shape.height - y)));
}

void TransferAny(Caller& c) { Transfer(c, c.Id(c.OneOf({Kind::Image, Kind::Array, Kind::Lut}))); }

void Free(Caller& c) {
  // Frees at least once, then goes on until no more than 24 objects are held. A refused free
  // changes nothing and is simply followed by another try.
  do {
    const QVL_ID id = c.Id(c.AnyLive());
    const bool byModule = c.Chance(0.5);
    if (byModule)
      QVL_CALL(c, QcalFree, id);
    else
      QVL_CALL(c, QvlFree, id);
    // Only QvlFree must accept Q_NULL. Any other success must be for a held object, so freeing a
    // stale or invented id has to fail.
    if (!byModule && id == Q_NULL) {
      EXPECT_TRUE(c.Succeeded()) << "freeing Q_NULL was refused";
    } else if (c.Succeeded()) {
      EXPECT_TRUE(c.Holds(id)) << "freeing " << id << " was not refused";
      c.Forget(id);
    }
  } while (c.IsCrowded());
}

void CreateGraphics(Caller& c) {
  const auto component = [&] { return static_cast<int>(c.Integer(0, 255)); };
  if (c.Chance(0.5))
    c.Keep(Kind::Graphics, QVL_CALL(c, QvlGraphicsCreate, component(), component(), component()));
  else
    c.Keep(Kind::List, QVL_CALL(c, QvlGraphicsListCreate));
}

void ControlGraphics(Caller& c) {
  const auto [setting, value] = c.OneOf<std::pair<int64_t, double>>({
      {Q_FONT, Q_FONT_LARGE},
      {c.OneOf({Q_FONT_SCALE_X, Q_FONT_SCALE_Y}), c.Uniform(0.2, 3)},
      {Q_TEXT_ALIGN_HORIZONTAL, Q_ALIGN_RIGHT},
      {Q_TEXT_ALIGN_VERTICAL, Q_ALIGN_CENTER},
      {Q_GRAPHICS_UNITS, c.OneOf({Q_PIXEL_UNITS, Q_WORLD_UNITS})},
      {c.OneOf({Q_COLOR, Q_COLOR_RED, Q_COLOR_GREEN, Q_COLOR_BLUE}), 77},
      {c.OneOf({Q_DRAW_ZOOM_X, Q_DRAW_ZOOM_Y}), c.Uniform(0.1, 8)},
      {c.OneOf({Q_DRAW_OFFSET_X, Q_DRAW_OFFSET_Y}), c.Uniform(-50, 50)},
  });
  // Control and inquiry draw their object and garble their setting separately, so they needn't
  // speak of the same thing.
  QVL_CALL(c, QvlGraphicsControl, c.Id(Kind::Graphics), c.Garble(setting),
           c.Chance(0.3) ? c.WorstReal() : value);
  QVL_CALL(c, QvlGraphicsInquire, c.Id(Kind::Graphics), c.Garble(setting));
}

void Render(Caller& c) { QVL_CALL(c, QvlGraphicsListRender, c.Id(Kind::List), c.Id(Kind::Image)); }

void ExportAndImport(Caller& c) {
  const auto flags = [&] {
    return c.Code({Q_DEFAULT, Q_QVL, Q_QVL + Q_WITH_CALIBRATION, Q_QVL + Q_WITH_CALIBRATION});
  };
  // Both calls use one name, so after a failed export the import may find the file of an earlier
  // action. The flags are drawn twice: a file written with its calibration may be read without it.
  const std::string name = c.FileName(".tif");
  QVL_CALL(c, QbufExport, c.Pointer(name.c_str()), c.Id(Kind::Image), flags());
  c.Keep(Kind::Image, QVL_CALL(c, QbufImport, c.Pointer(name.c_str()), flags()));
}

void ChangeApplication(Caller& c) {
  char text[4];
  QVL_CALL(c, QvlSetThreadLimit, c.Integer(0, 3));
  // The size runs from 0 to the full 4 bytes, so the text has little room or none.
  QVL_CALL(c, QvlTakeError, c.Pointer(text), static_cast<size_t>(c.Between(0, sizeof text)));
  if (c.Chance(0.5))
    QVL_CALL(c, QvlShutdown);
}

// A twin must refuse anything but a record of its own function.
void CallTwin(Caller& c) {
  const QvlUnpackFunction* twins = nullptr;
  const QVL_WCHAR* const* names = nullptr;
  int64_t count = 0;
  QVL_CALL(c, QcalUnpackInquire, c.Pointer(&twins), c.Pointer(&names), c.Pointer(&count));
  // Stays null, and nothing is called, if the inquiry gave no table or an empty one.
  if (const QvlUnpackFunction twin = twins && count > 0 ? twins[c.Between(0, count - 1)] : nullptr) {
    QVL_CALL(c, twin, nullptr);
    EXPECT_FALSE(c.Succeeded());
  }
}

}  // namespace

QVL_ID NewBuffer(Caller& c, int64_t kind, int64_t width, int64_t height, int64_t bands, int64_t type) {
  return KeepIfSmall(c, KindOfBuffer(kind), QVL_CALL(c, QbufCreate, kind, width, height, bands, type));
}

QVL_ID NewMatrix(Caller& c, int64_t width, std::vector<double> elements, int64_t type) {
  // Two chances for a strike, since one bad element is all that a matrix gets.
  if (c.Strikes() || c.Strikes())
    elements[c.Between(0, std::ssize(elements) - 1)] = c.WorstReal();
  const QVL_ID matrix = NewBuffer(c, Q_ARRAY, width, std::ssize(elements) / width, 1, type);
  const std::vector<float> floats(elements.begin(), elements.end());
  // Every type but 32 + Q_FLOAT is handed the doubles as they are, so the only other type to pass
  // is 64 + Q_FLOAT.
  QbufWrite(matrix, type == 32 + Q_FLOAT ? static_cast<const void*>(floats.data()) : elements.data());
  return matrix;
}

std::span<const Action> CoreActions() {
  static constexpr Action kActions[] = {{Create, 4},
                                        {Wrap, 1},
                                        {Region, 3},
                                        {TransferAny, 1},
                                        {Free, 5},
                                        {CreateGraphics, 2},
                                        {ControlGraphics, 3},
                                        {Render, 2},
                                        {ExportAndImport, 3},
                                        {ChangeApplication, 1},
                                        {CallTwin, 1}};
  return kActions;
}

}  // namespace qvl::test
