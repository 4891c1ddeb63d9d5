#include "platform/blob/blob_set.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>

namespace qvl::blob {
namespace {

// A union-find forest over the runs. A parent always comes before its child, so a root is its blob's first
// run.
using Forest = std::vector<uint32_t>;

uint32_t FindRoot(Forest& parents, uint32_t run) {
  while (parents[run] != run)
    run = parents[run] = parents[parents[run]];
  return run;
}

void Unite(Forest& parents, uint32_t first, uint32_t second) {
  first = FindRoot(parents, first);
  second = FindRoot(parents, second);
  parents[std::max(first, second)] = std::min(first, second);
}

// Unites the last row's runs, which begin at `row`, with those that they touch in the row that begins at
// `above`.
void UniteWithRowAbove(std::span<const Run> runs, uint32_t above, uint32_t row, Forest& parents) {
  for (uint32_t run = row; run < runs.size(); ++run) {
    const int32_t begin = runs[run].x;
    const int32_t end = begin + runs[run].length;
    while (above < row && runs[above].x + runs[above].length < begin)
      ++above;
    const bool touchesAny = above < row && runs[above].x <= end;
    parents[run] = touchesAny ? parents[above] : run;
    for (uint32_t other = above + 1; other < row && runs[other].x <= end; ++other)
      Unite(parents, run, other);
  }
}

// Replaces each run's parent by the number of its blob, and returns the number of blobs.
uint32_t NumberBlobs(Forest& parents) {
  uint32_t count = 0;
  for (uint32_t run = 0; run < parents.size(); ++run)
    parents[run] = parents[run] == run ? count++ : parents[parents[run]];
  return count;
}

}  // namespace

BlobSet::BlobSet(const core::ImageBufferInfo& image, Foreground foreground) : pixels_(image, foreground) {
  const int64_t runCount = pixels_.CountRuns();
  if (runCount > std::numeric_limits<uint32_t>::max())
    throw std::bad_alloc();

  std::vector<Run> rasterRuns;
  rasterRuns.reserve(runCount);
  Forest blobOfRun(runCount);
  uint32_t above = 0;
  for (int32_t y = 0; y < pixels_.Height(); ++y) {
    const auto row = static_cast<uint32_t>(rasterRuns.size());
    pixels_.AppendRuns(y, rasterRuns);
    UniteWithRowAbove(rasterRuns, above, row, blobOfRun);
    above = row;
  }

  // A counting sort by blob. Filled from the back, it leaves each counter at its blob's first run.
  firstRuns_.assign(NumberBlobs(blobOfRun) + 1, 0);
  areas_.resize(Count());
  for (int64_t run = 0; run < runCount; ++run) {
    ++firstRuns_[blobOfRun[run]];
    areas_[blobOfRun[run]] += rasterRuns[run].length;
  }
  std::partial_sum(firstRuns_.begin(), firstRuns_.end(), firstRuns_.begin());
  runs_.resize(runCount);
  for (int64_t run = runCount - 1; run >= 0; --run)
    runs_[--firstRuns_[blobOfRun[run]]] = rasterRuns[run];
}

}  // namespace qvl::blob
