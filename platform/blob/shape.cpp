#include "platform/blob/shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "platform/core/buffer.h"

namespace qvl::blob {
namespace {

// A closed curve gains this much length when it moves outwards by half a pixel.
constexpr double kHalfPixelOutwards = std::numbers::pi;

// The eight steps to a neighbour, clockwise on screen. The odd ones are diagonal.
constexpr std::array<Pixel, 8> kSteps = {
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
constexpr unsigned kStepRight = 0;
constexpr unsigned kNoStep = 8;

// The step that keeps the background on the left after `previous`; none from a pixel without neighbours.
unsigned NextStep(const BitPlane& pixels, Pixel from, unsigned previous) {
  const unsigned leftmost = (previous + 7 - previous % 2) % 8;
  for (unsigned turn = 0; turn < 8; ++turn) {
    const unsigned step = (leftmost + turn) % 8;
    if (pixels.IsSet(from.x + kSteps[step].x, from.y + kSteps[step].y))
      return step;
  }
  return kNoStep;
}

// Calls visit(pixel, step that leaves it) once round the outer boundary.
template <typename Visit>
void WalkBoundary(std::span<const Run> runs, const BitPlane& pixels, Visit visit) {
  const Pixel start = {runs.front().x, runs.front().y};
  const unsigned firstStep = NextStep(pixels, start, kStepRight);
  if (firstStep == kNoStep)
    return visit(start, kNoStep);
  Pixel pixel = start;
  unsigned step = firstStep;
  do {
    visit(pixel, step);
    pixel = {pixel.x + kSteps[step].x, pixel.y + kSteps[step].y};
    step = NextStep(pixels, pixel, step);
  } while (pixel != start || step != firstStep);
}

// Twice the area of a triangle, positive when it runs clockwise on screen.
int64_t Turn(Pixel a, Pixel b, Pixel c) {
  return int64_t{b.x - a.x} * (c.y - a.y) - int64_t{b.y - a.y} * (c.x - a.x);
}

int64_t SquaredDistance(Pixel a, Pixel b) {
  return int64_t{b.x - a.x} * (b.x - a.x) + int64_t{b.y - a.y} * (b.y - a.y);
}

// The convex hull, clockwise on screen: a monotone chain down the rows' right ends and back up their left
// ends.
void BuildHull(std::span<const Run> runs, std::vector<Pixel>& hull) {
  hull.assign(1, {runs.front().x, runs.front().y});
  size_t settled = 1;
  const auto add = [&](Pixel next) {
    if (next == hull.back())
      return;
    while (hull.size() > settled && Turn(hull[hull.size() - 2], hull.back(), next) <= 0)
      hull.pop_back();
    hull.push_back(next);
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i + 1 == runs.size() || runs[i + 1].y != runs[i].y)
      add({runs[i].x + runs[i].length - 1, runs[i].y});
  }
  settled = hull.size();
  for (size_t i = runs.size(); i-- > 0;) {
    if (i == 0 || runs[i - 1].y != runs[i].y)
      add({runs[i].x, runs[i].y});
  }
  if (hull.size() > 1)
    hull.pop_back();  // the first vertex again
}

// Counter-clockwise on screen, in [0, 180).
double LineAngle(Pixel a, Pixel b) {
  if (a.y == b.y)
    return 0;
  if (a.y < b.y)
    std::swap(a, b);
  return std::atan2(a.y - b.y, b.x - a.x) * (180 / std::numbers::pi);
}

int64_t Area(std::span<const Run> runs) {
  int64_t area = 0;
  for (const Run& run : runs)
    area += run.length;
  return area;
}

}  // namespace

double CentreX(std::span<const Run> runs) {
  int64_t twiceSum = 0;
  for (const Run& run : runs)
    twiceSum += (2 * int64_t{run.x} + run.length - 1) * run.length;
  return static_cast<double>(twiceSum) / static_cast<double>(2 * Area(runs));
}

double CentreY(std::span<const Run> runs) {
  int64_t sum = 0;
  for (const Run& run : runs)
    sum += int64_t{run.y} * run.length;
  return static_cast<double>(sum) / static_cast<double>(Area(runs));
}

int32_t LeftmostColumn(std::span<const Run> runs) {
  int32_t column = runs.front().x;
  for (const Run& run : runs)
    column = std::min(column, run.x);
  return column;
}

int32_t RightmostColumn(std::span<const Run> runs) {
  int32_t column = 0;
  for (const Run& run : runs)
    column = std::max(column, run.x + run.length - 1);
  return column;
}

double MeanGrey(std::span<const Run> runs, const core::ImageBufferInfo& grey) {
  int64_t sum = 0;
  for (const Run& run : runs) {
    const uint8_t* first = grey.Row<uint8_t>(run.y) + run.x;
    sum = std::accumulate(first, first + run.length, sum);
  }
  return static_cast<double>(sum) / static_cast<double>(Area(runs));
}

std::vector<Pixel> TraceOutline(std::span<const Run> runs, const BitPlane& pixels) {
  std::vector<Pixel> outline;
  WalkBoundary(runs, pixels, [&](Pixel pixel, unsigned) { outline.push_back(pixel); });
  return outline;
}

Boundary MeasureBoundary(std::span<const Run> runs, const BitPlane& pixels) {
  // Vossepoel and Smeulders' weights, which give a line its length within about 1 % at any slope.
  constexpr std::array<double, 2> kStepLength = {0.980, 1.406};
  constexpr double kCornerLength = -0.091;

  Boundary boundary = {.perimeter = kHalfPixelOutwards};
  unsigned previous = kNoStep;
  WalkBoundary(runs, pixels, [&](Pixel, unsigned step) {
    ++boundary.pixelCount;
    if (step != kNoStep)
      boundary.perimeter += kStepLength[step % 2] + (step != previous ? kCornerLength : 0);
    previous = step;
  });
  return boundary;
}

// Rotating calipers: one jaw lies on each edge of the hull in turn, the other on the vertex farthest from it.
Calipers MeasureCalipers(std::span<const Run> runs, std::vector<Pixel>& hull) {
  BuildHull(runs, hull);
  const auto after = [&](size_t vertex) { return vertex + 1 == hull.size() ? 0 : vertex + 1; };

  double perimeter = 0;
  double narrowest = hull.size() > 1 ? std::numeric_limits<double>::max() : 0;
  std::array<Pixel, 2> widest = {hull[0], hull[0]};
  size_t opposite = after(0);
  for (size_t edge = 0; edge < hull.size() && hull.size() > 1; ++edge) {
    const Pixel from = hull[edge];
    const Pixel to = hull[after(edge)];
    while (Turn(from, to, hull[after(opposite)]) > Turn(from, to, hull[opposite]))
      opposite = after(opposite);
    const double length = std::sqrt(static_cast<double>(SquaredDistance(from, to)));
    perimeter += length;
    narrowest = std::min(narrowest, static_cast<double>(Turn(from, to, hull[opposite])) / length);
    for (const Pixel end : {from, to}) {
      if (SquaredDistance(end, hull[opposite]) > SquaredDistance(widest[0], widest[1]))
        widest = {end, hull[opposite]};
    }
  }
  return {.minimumDiameter = narrowest + 1,
          .maximumDiameter = std::sqrt(static_cast<double>(SquaredDistance(widest[0], widest[1]))) + 1,
          .maximumDiameterAngle = LineAngle(widest[0], widest[1]),
          .convexPerimeter = perimeter + kHalfPixelOutwards};
}

}  // namespace qvl::blob
