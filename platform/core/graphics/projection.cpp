#include "platform/core/graphics/projection.h"

#include <algorithm>
#include <numeric>

#include "platform/core/calibration_service.h"

namespace qvl::graphics {
namespace {

constexpr Position kNoPosition = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

// A line in world units is halved until its pieces stray no further than this from the true curve.
constexpr double kTolerance = 0.1;  // pixels
constexpr int kMostHalvings = 16;

// Three points can miss a bend, or a visible stretch between two ends without an image, so every line is
// first halved blindly: at least once, and as often as a fixed budget of pieces allows.
int BlindHalvings(size_t lineCount) {
  constexpr size_t kBudget = 4096;
  constexpr int kMost = 6;
  int halvings = 1;
  while (halvings < kMost && (lineCount << (halvings + 1)) <= kBudget)
    ++halvings;
  return halvings;
}

Position Middle(Segment line) {
  return {std::midpoint(line.start.x, line.end.x), std::midpoint(line.start.y, line.end.y)};
}

bool IsUsable(Segment line) { return line.start.IsUsable() && line.end.IsUsable(); }

double DistanceTo(Segment line, Position point) {
  const double dx = line.end.x - line.start.x;
  const double dy = line.end.y - line.start.y;
  const double along = (point.x - line.start.x) * dx + (point.y - line.start.y) * dy;
  const double share = along > 0 ? std::min(along / (dx * dx + dy * dy), 1.0) : 0;
  return std::hypot(line.start.x + share * dx - point.x, line.start.y + share * dy - point.y);
}

bool AreOutsideTogether(std::initializer_list<double> coordinates, int64_t size, double margin) {
  return std::max(coordinates) < -margin || std::min(coordinates) > static_cast<double>(size) + margin;
}

}  // namespace

struct Projection::Piece {
  Segment source;
  Segment image;
};

Projection::Projection(const core::ImageBufferInfo& image, const Settings& settings)
    : image_(image),
      settings_(settings),
      calibrated_(settings.units == Units::World && core::AttachedCalibrationId(image.id) != Q_NULL) {}

std::vector<Position> Projection::Map(std::span<const Position> points) const {
  std::vector<double> x, y;
  for (const Position& point : points) {
    if (point.IsUsable()) {
      x.push_back(point.x);
      y.push_back(point.y);
    }
  }
  if (calibrated_ && !x.empty()) {
    std::vector<double> pixelX(x.size(), kNoPosition.x), pixelY(y.size(), kNoPosition.y);
    core::CalibrationServices()->transformCoordinateList(image_.id, core::kToPixelsInFront, std::ssize(x),
                                                         x.data(), y.data(), pixelX.data(), pixelY.data());
    x.swap(pixelX);
    y.swap(pixelY);
  }

  std::vector<Position> mapped(points.size(), kNoPosition);
  for (size_t index = 0, converted = 0; index < points.size(); ++index) {
    if (!points[index].IsUsable())
      continue;
    const Position pixel = {x[converted], y[converted]};
    ++converted;
    if (pixel.IsUsable()) {
      mapped[index] = {(pixel.x - settings_.offsetX + 0.5) * settings_.zoomX - 0.5,
                       (pixel.y - settings_.offsetY + 0.5) * settings_.zoomY - 0.5};
    }
  }
  return mapped;
}

std::vector<Segment> Projection::MapEnds(std::span<const Segment> lines) const {
  std::vector<Position> ends;
  for (const Segment& line : lines)
    ends.insert(ends.end(), {line.start, line.end});
  ends = Map(ends);
  std::vector<Segment> images;
  for (size_t index = 0; index < ends.size(); index += 2)
    images.push_back({ends[index], ends[index + 1]});
  return images;
}

// Outside the image the shape does not matter.
bool Projection::IsStraightEnough(Segment chord, Position middle) const {
  const double error = DistanceTo(chord, middle);
  return error <= kTolerance ||
         AreOutsideTogether({chord.start.x, middle.x, chord.end.x}, image_.width, error) ||
         AreOutsideTogether({chord.start.y, middle.y, chord.end.y}, image_.height, error);
}

std::vector<Segment> Projection::Trace(std::span<const Segment> lines) const {
  std::vector<Segment> traced = MapEnds(lines);
  if (!calibrated_) {
    std::erase_if(traced, [](const Segment& line) { return !IsUsable(line); });
    return traced;
  }

  std::vector<Piece> pending;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (IsUsable(lines[index]))
      pending.push_back({lines[index], traced[index]});
  }
  traced.clear();

  // One round converts the middles of all pending pieces at once. What is pending at the end spans a jump or
  // the edge of the calibration's domain.
  const int blindHalvings = BlindHalvings(pending.size());
  for (int halvings = 0; halvings <= kMostHalvings && !pending.empty(); ++halvings) {
    std::vector<Position> middles(pending.size());
    std::ranges::transform(pending, middles.begin(), Middle, &Piece::source);
    const std::vector<Position> middleImages = Map(middles);

    std::vector<Piece> halves;
    for (size_t index = 0; index < pending.size(); ++index) {
      const auto& [source, image] = pending[index];
      const Position middle = middleImages[index];
      const bool blind = halvings < blindHalvings;
      if (!blind && IsUsable(image) && middle.IsUsable() && IsStraightEnough(image, middle)) {
        traced.push_back(image);
      } else if (blind || image.start.IsUsable() || image.end.IsUsable() || middle.IsUsable()) {
        halves.push_back({{source.start, middles[index]}, {image.start, middle}});
        halves.push_back({{middles[index], source.end}, {middle, image.end}});
      }
    }
    pending = std::move(halves);
  }
  return traced;
}

// The size of the units is unknown, so a first, short step finds the step that moves by about one pixel.
Position Projection::DirectionAt(Position origin, Position direction) const {
  constexpr double kFirstStep = 1e-6;
  const Position from = Map(origin);
  double step = kFirstStep * (1 + std::hypot(origin.x, origin.y));
  Position unit = kNoPosition;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Position to = Map(Position{origin.x + step * direction.x, origin.y + step * direction.y});
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (!IsUsable({from, to}) || !(length > 0))
      break;
    unit = {(to.x - from.x) / length, (to.y - from.y) / length};
    step /= length;
  }
  return unit;
}

}  // namespace qvl::graphics
