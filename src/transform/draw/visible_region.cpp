/*
 * Works out which polygon of the world a display shows at a usable scale. The four display corners
 * are measured, the one with the finest scale sets the limit, and corners that fail to convert or
 * exceed it are dropped. If all four remain they are the answer. Otherwise a walk along the border
 * in each direction from the best corner finds where the usable stretch ends, and the cuts are
 * joined with the remaining corners.
 */
#include "transform/draw/visible_region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

constexpr double kLargestScaleRatio = 50;
constexpr int64_t kWalkStep = 2;  // display pixels

// Clockwise from the top left. A corner that is not usable is absent.
constexpr int kCornerCount = 4;
using Corners = std::array<std::optional<RegionPoint>, kCornerCount>;

// From each corner towards the middle of the display.
constexpr std::array<Point2d, kCornerCount> kInwards = {{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};

// Going back one corner is written as going on by three, so the remainder never becomes negative:
// from corner 0 it leads to 3.
enum class Turn { Clockwise = 1, CounterClockwise = kCornerCount - 1 };

int NextCorner(int corner, Turn turn) { return (corner + static_cast<int>(turn)) % kCornerCount; }

// Gives the outer edge of the corner pixel, not its centre. A display of 640 by 480 has its top
// left at (-0.5, -0.5) and its bottom right at (639.5, 479.5).
Point2d DisplayCorner(const WorldView& view, int corner) {
  const Point2d inwards = kInwards[corner];
  const Point2d pixel = {inwards.x > 0 ? 0 : view.LastPixel().x, inwards.y > 0 ? 0 : view.LastPixel().y};
  return pixel - 0.5 * inwards;
}

// From the world positions of a point and of two neighbours in different directions.
std::optional<RegionPoint> Measure(Point2d point, Point2d first, Point2d second) {
  if (!IsConverted(point) || !IsConverted(first) || !IsConverted(second))
    return std::nullopt;
  const Point2d a = first - point;
  const Point2d b = second - point;
  // X and Y are judged separately over both directions. Changes of (0.2, 0.1) and (0.05, 0.3) give
  // a scale of (0.2, 0.3).
  return RegionPoint{point, {std::max(std::abs(a.x), std::abs(b.x)), std::max(std::abs(a.y), std::abs(b.y))}};
}

bool Exceeds(Point2d scale, Point2d limit) { return scale.x > limit.x || scale.y > limit.y; }

Corners MeasureCorners(const WorldView& view) {
  Corners corners;
  for (int corner = 0; corner < kCornerCount; ++corner) {
    const Point2d display = DisplayCorner(view, corner);
    // The two neighbours lie one display pixel inwards along each edge, so the measurement stays
    // within the display.
    std::array points = {display, display + Point2d{kInwards[corner].x, 0},
                         display + Point2d{0, kInwards[corner].y}};
    for (Point2d& point : points)
      point = DisplayToImage(view.viewport, point);
    view.ImageToWorld(points);
    corners[corner] = Measure(points[0], points[1], points[2]);
  }
  return corners;
}

// The corner where a pixel covers the least of the world.
std::optional<int> FindBestCorner(const Corners& corners) {
  // Dereferences the corner, so it may be called only for one that is present.
  const auto area = [&](int corner) { return corners[corner]->scale.x * corners[corner]->scale.y; };
  std::optional<int> best;
  for (int corner = 0; corner < kCornerCount; ++corner) {
    if (corners[corner] && (!best || area(corner) < area(*best)))
      best = corner;
  }
  // A corner with zero area cannot serve as the reference, because fifty times a zero scale would
  // still be zero.
  return best && area(*best) > 0 ? best : std::nullopt;
}

// A walk along the display's border, from a usable corner towards one that is not.
struct EdgeWalker {
  int lastUsableCorner = 0;
  int64_t sampleCount = 0;
  double step = 0;  // in image pixels, like the two vectors
  Point2d forwards;
  Point2d inwards;
};

EdgeWalker InitEdgeWalker(const WorldView& view, const Corners& corners, int start, Turn turn) {
  int last = start;
  // Ends only because at least one corner has been dropped before the walkers are set up; with all
  // four present it would circle for ever.
  while (corners[NextCorner(last, turn)])
    last = NextCorner(last, turn);

  // Two corners that share the inward Y direction lie on the same top or bottom edge.
  const bool horizontal = kInwards[last].y == kInwards[NextCorner(last, turn)].y;
  const double step = kWalkStep / (horizontal ? view.viewport.zoom.x : view.viewport.zoom.y);
  // From a corner, inwards along one axis is also the way along the edge to the next corner, so
  // the same signs serve both vectors.
  const Point2d alongX = {step * kInwards[last].x, 0};
  const Point2d alongY = {0, step * kInwards[last].y};
  // An edge of 640 display pixels gets 321 samples, the first on the usable corner and the last on
  // the next one.
  return {.lastUsableCorner = last,
          .sampleCount = (horizontal ? view.width : view.height) / kWalkStep + 1,
          .step = step,
          .forwards = horizontal ? alongX : alongY,
          .inwards = horizontal ? alongY : alongX};
}

// The world positions of the walker's samples, moved off the edge by `shift`. Each sample is the one before
// plus a step.
std::vector<Point2d> FillEdgeSamples(const WorldView& view, const EdgeWalker& walker, Point2d shift) {
  Point2d sample = DisplayToImage(view.viewport, DisplayCorner(view, walker.lastUsableCorner)) + shift;
  std::vector<Point2d> samples(walker.sampleCount);
  for (Point2d& each : samples) {
    each = sample;
    sample += walker.forwards;
  }
  view.ImageToWorld(samples);
  return samples;
}

// The last sample before the edge stops being usable.
std::optional<RegionPoint> WalkEdge(const WorldView& view, const EdgeWalker& walker, Point2d scaleLimit) {
  const std::vector<Point2d> onEdge = FillEdgeSamples(view, walker, {});
  const std::vector<Point2d> inside = FillEdgeSamples(view, walker, walker.inwards);
  std::optional<RegionPoint> last;
  // Starts at 1 because each measurement needs the sample before it as its neighbour along the
  // edge; the other neighbour comes from the inner row.
  for (int64_t index = 1; index < walker.sampleCount; ++index) {
    const std::optional sample = Measure(onEdge[index], inside[index], onEdge[index - 1]);
    // The first bad sample ends the walk, even if later ones would convert, so that the result
    // belongs to an unbroken stretch from the corner.
    if (!sample || Exceeds(sample->scale, scaleLimit * walker.step))
      break;
    last = {sample->world, sample->scale / walker.step};
  }
  return last;
}

std::vector<RegionPoint> CutAtUnusableCorners(const WorldView& view, const Corners& corners, int best,
                                              Point2d scaleLimit) {
  const EdgeWalker clockwise = InitEdgeWalker(view, corners, best, Turn::Clockwise);
  const EdgeWalker counterClockwise = InitEdgeWalker(view, corners, best, Turn::CounterClockwise);
  std::vector<RegionPoint> region;
  for (const EdgeWalker& walker : {clockwise, counterClockwise}) {
    // An edge shorter than one walking step has a single sample and so nothing to measure, which
    // gives up the whole region.
    if (walker.sampleCount < 2)
      return {};
    // If not even the first step is usable, the corner itself stands in for the cut, and the loop
    // below adds it once more.
    region.push_back(WalkEdge(view, walker, scaleLimit).value_or(*corners[walker.lastUsableCorner]));
  }
  // Keeps the polygon clockwise. With corners 0 and 1 dropped, the order is the cut between 3 and
  // 0, the cut between 2 and 1, then corners 2 and 3. The dropped corner ends the loop.
  for (int corner = counterClockwise.lastUsableCorner; corners[corner];
       corner = NextCorner(corner, Turn::Clockwise))
    region.push_back(*corners[corner]);
  return region;
}

}  // namespace

std::vector<RegionPoint> FindVisibleRegion(const WorldView& view) {
  Corners corners = MeasureCorners(view);
  const std::optional best = FindBestCorner(corners);
  if (!best)
    return {};

  // Taken before any corner is reset. The best corner is within fifty times its own scale, so it
  // survives as the start of the walks.
  const Point2d scaleLimit = kLargestScaleRatio * corners[*best]->scale;
  std::vector<RegionPoint> usable;
  for (std::optional<RegionPoint>& corner : corners) {
    if (corner && !Exceeds(corner->scale, scaleLimit))
      usable.push_back(*corner);
    else
      corner.reset();
  }
  return usable.size() == corners.size() ? usable : CutAtUnusableCorners(view, corners, *best, scaleLimit);
}

}  // namespace qvl::cal
