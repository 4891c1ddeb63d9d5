#include "platform/core/graphics/canvas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace qvl::graphics {
namespace {

struct PixelRange {
  int64_t first = 0;
  int64_t last = -1;
};

// The whole numbers from `low` to `high` that index `size` pixels.
PixelRange Clip(double low, double high, int64_t size) {
  const double first = std::max(std::ceil(low), 0.0);
  const double last = std::min(std::floor(high), static_cast<double>(size - 1));
  return first <= last ? PixelRange{static_cast<int64_t>(first), static_cast<int64_t>(last)} : PixelRange{};
}

PixelRange PixelsBetween(double a, double b, int64_t size) {
  return Clip(Snap(std::min(a, b)), Snap(std::max(a, b)), size);
}

Position Transposed(Position position) { return {position.y, position.x}; }
Segment Transposed(Segment segment) { return {Transposed(segment.start), Transposed(segment.end)}; }

// Halved, so that the difference of any two usable positions is finite.
Position HalfExtent(Segment segment) {
  return {segment.end.x / 2 - segment.start.x / 2, segment.end.y / 2 - segment.start.y / 2};
}

// Measured from the nearer end: the other may be too far away to resolve a pixel.
double HeightAt(Segment line, double x) {
  const Position extent = HalfExtent(line);
  const Position from = std::abs(line.start.x - x) <= std::abs(line.end.x - x) ? line.start : line.end;
  return extent.x == 0 ? from.y : from.y + extent.y / extent.x * (x - from.x);
}

// A pixel's samples in every band. Like a sample of one band, it is compared by its bits, so that a NaN
// matches itself.
using BandKey = std::array<uint64_t, 3>;

// The keys of one row's pixels.
template <class Key>
class RowKeys {
 public:
  RowKeys(const core::ImageBufferInfo& image, int64_t y)
      : bands_(image.bands), sampleSize_(core::BytesPerSample(image.type)) {
    for (int64_t band = 0; band < bands_; ++band)
      rows_[band] = image.RowBytes(y, band);
  }

  Key operator[](int64_t x) const {
    Key key = {};
    if constexpr (std::is_same_v<Key, BandKey>) {
      for (int64_t band = 0; band < bands_; ++band)
        std::memcpy(&key[band], rows_[band] + x * sampleSize_, sampleSize_);
    } else {
      std::memcpy(&key, rows_[0] + x * sizeof(Key), sizeof(Key));
    }
    return key;
  }

  // The first pixel from `x` on, and before `end`, whose key is `key` (or, when `equal` is false, is not);
  // `end` when there is none.
  int64_t Seek(int64_t x, int64_t end, Key key, bool equal) const {
    if constexpr (std::is_same_v<Key, uint8_t>) {
      const auto* const bytes = reinterpret_cast<const uint8_t*>(rows_[0]);
      if (equal) {
        const void* const found = x < end ? std::memchr(bytes + x, key, end - x) : nullptr;
        return found != nullptr ? static_cast<const uint8_t*>(found) - bytes : end;
      }
      constexpr uint64_t kEveryByte = 0x0101010101010101;
      for (uint64_t word = 0; x + 8 <= end; x += 8) {
        std::memcpy(&word, bytes + x, sizeof(word));
        if (word != key * kEveryByte)
          break;
      }
    }
    while (x < end && ((*this)[x] == key) != equal)
      ++x;
    return x;
  }

 private:
  int64_t bands_;
  int64_t sampleSize_;
  std::array<const std::byte*, 3> rows_ = {};
};

// The pixels that hold the seed's value and that a path of such pixels joins to the seed through their
// edges, one run of a row after another. `fill` paints each run as soon as it is found; when that leaves the
// seed's value in place, the area has the colour already and the flood ends.
template <class Key, class Fill>
void FloodRuns(const core::ImageBufferInfo& image, int64_t seedX, int64_t seedY, Fill fill) {
  const Key replaced = RowKeys<Key>(image, seedY)[seedX];
  std::vector<std::pair<int64_t, int64_t>> pending = {{seedX, seedY}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    const RowKeys<Key> keys(image, y);
    if (keys[x] != replaced)
      continue;
    PixelRange run = {x, keys.Seek(x + 1, image.width, replaced, false) - 1};
    while (run.first > 0 && keys[run.first - 1] == replaced)
      --run.first;
    fill(y, run.first, run.last);
    if (keys[x] == replaced)
      return;
    // Each stretch of the seed's value next to the run is flooded from its first pixel.
    for (const int64_t row : {y - 1, y + 1}) {
      if (row < 0 || row >= image.height)
        continue;
      const RowKeys<Key> next(image, row);
      const int64_t end = run.last + 1;
      for (int64_t column = next.Seek(run.first, end, replaced, true); column < end;
           column = next.Seek(next.Seek(column + 1, end, replaced, false), end, replaced, true))
        pending.emplace_back(column, row);
    }
  }
}

}  // namespace

Canvas::Canvas(const core::ImageBufferInfo& image, const Color& color) : image_(image), color_(color) {
  if (image.bands == 1)
    color_.bands.fill(color.Grey());
  if (image.type == core::SampleType::Binary) {
    for (double& band : color_.bands)
      band = band != 0 ? 1 : 0;
  }
  core::MarkWritten(image);
}

void Canvas::SetPen(double width, double height) { penReach_ = {width - 1, height - 1}; }

void Canvas::FillRun(int64_t y, int64_t first, int64_t last) {
  if (first > last)
    return;
  core::VisitSampleType(image_.type, [&]<class Sample>(Sample) {
    for (int64_t band = 0; band < image_.bands; ++band)
      std::fill_n(image_.Row<Sample>(y, band) + first, last - first + 1,
                  core::Saturate<Sample>(color_.bands[band]));
  });
}

void Canvas::FillRectangle(Position corner, Position opposite) {
  if (!corner.IsUsable() || !opposite.IsUsable())
    return;
  const PixelRange columns = PixelsBetween(corner.x, opposite.x, image_.width);
  const PixelRange rows = PixelsBetween(corner.y, opposite.y, image_.height);
  for (int64_t y = rows.first; y <= rows.last; ++y)
    FillRun(y, columns.first, columns.last);
}

void Canvas::Dot(Position at) { FillRectangle(at, {at.x + penReach_.x, at.y + penReach_.y}); }

void Canvas::Piece(Segment piece) {
  if (!piece.start.IsUsable() || !piece.end.IsUsable())
    return;
  const Position extent = HalfExtent(piece);
  const bool steep = std::abs(extent.y) > std::abs(extent.x);
  const Segment shallow = steep ? Transposed(piece) : piece;
  const PixelRange steps =
      PixelsBetween(shallow.start.x, shallow.end.x, steep ? image_.height : image_.width);
  for (int64_t step = steps.first; step <= steps.last; ++step) {
    const Position at = {static_cast<double>(step), HeightAt(shallow, static_cast<double>(step))};
    Dot(steep ? Transposed(at) : at);
  }
}

void Canvas::Line(Segment line) {
  if (!line.start.IsUsable() || !line.end.IsUsable())
    return;
  Piece(line);
  Dot(line.start);
  Dot(line.end);
}

void Canvas::FillPolygon(std::span<const Segment> edges) {
  std::vector<double> crossings;
  for (int64_t row = 0; row < image_.height; ++row) {
    const auto y = static_cast<double>(row);
    crossings.clear();
    for (const Segment& edge : edges) {
      if ((edge.start.y <= y) == (edge.end.y <= y))
        continue;
      if (const double x = HeightAt(Transposed(edge), y); !std::isnan(x))
        crossings.push_back(x);
    }
    std::ranges::sort(crossings);
    for (size_t index = 1; index < crossings.size(); index += 2) {
      const PixelRange inside = Clip(crossings[index - 1], crossings[index], image_.width);
      FillRun(row, inside.first, inside.last);
    }
  }
}

void Canvas::FloodFill(Position seed) {
  if (!seed.IsUsable())
    return;
  const PixelRange seedColumn = PixelsBetween(seed.x, seed.x, image_.width);
  const PixelRange seedRow = PixelsBetween(seed.y, seed.y, image_.height);
  if (seedColumn.first > seedColumn.last || seedRow.first > seedRow.last)
    return;

  const auto flood = [&]<class Key>(Key) {
    FloodRuns<Key>(image_, seedColumn.first, seedRow.first,
                   [this](int64_t y, int64_t first, int64_t last) { FillRun(y, first, last); });
  };
  if (image_.bands > 1)
    return flood(BandKey{});
  switch (core::BytesPerSample(image_.type)) {
    case sizeof(uint16_t): return flood(uint16_t{});
    case sizeof(uint32_t): return flood(uint32_t{});
    case sizeof(uint64_t): return flood(uint64_t{});
    default: return flood(uint8_t{});
  }
}

}  // namespace qvl::graphics
