/*
 * Puts copies of the points, each with its original index, into tree order, then searches that
 * order for the nearest. No structure is stored, so Arrange and Search must both cut a range at
 * size / 2 and start with x.
 */
#include "models/mesh/nearest_point_index.h"

#include <algorithm>
#include <limits>

namespace qvl::cal {

NearestPointIndex::NearestPointIndex(std::span<const Point2d> points) {
  entries_.reserve(points.size());
  for (const Point2d point : points)
    entries_.push_back({point, std::ssize(entries_)});
  Arrange(entries_, true);
}

int64_t NearestPointIndex::FindNearest(Point2d query) const {
  // Infinity lets the first finite entry replace this placeholder.
  Best best{std::numeric_limits<double>::infinity(), 0};
  Search(entries_, true, query, best);
  return best.index;
}

void NearestPointIndex::Arrange(std::span<Entry> entries, bool byX) {
  if (entries.size() < 2)
    return;
  const size_t middle = entries.size() / 2;
  std::nth_element(
      entries.data(), entries.data() + middle, entries.data() + entries.size(),
      [byX](const Entry& a, const Entry& b) { return byX ? a.point.x < b.point.x : a.point.y < b.point.y; });
  Arrange(entries.first(middle), !byX);
  Arrange(entries.subspan(middle + 1), !byX);
}

void NearestPointIndex::Search(std::span<const Entry> entries, bool byX, Point2d query, Best& best) {
  if (entries.empty())
    return;
  const size_t middle = entries.size() / 2;
  const Point2d offset = query - entries[middle].point;
  if (SquaredLength(offset) < best.squaredDistance)
    best = {SquaredLength(offset), entries[middle].index};

  const double beyondCut = byX ? offset.x : offset.y;
  const std::span<const Entry> low = entries.first(middle), high = entries.subspan(middle + 1);
  Search(beyondCut < 0 ? low : high, !byX, query, best);
  // Whatever lies in the other half is at least |beyondCut| away. With 3 to the cut and a best
  // squared distance of 4, 9 < 4 fails and the half is skipped. Searching the query's own side
  // first tightens this bound.
  if (beyondCut * beyondCut < best.squaredDistance)
    Search(beyondCut < 0 ? high : low, !byX, query, best);
}

}  // namespace qvl::cal
