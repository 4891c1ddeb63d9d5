// The image is flooded run by run rather than pixel by pixel. Grey levels are coarsened to a fraction of the
// minimum depth first, which costs nothing that the caller asked for and turns noisy plateaus into long runs.
#include "platform/image/watershed.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "platform/image/plane.h"
#include "platform/image/row_kernels.h"

namespace qvl::image {
namespace {

constexpr int64_t kLevelsPerDepth = 3;
constexpr int32_t kNone = -1;

// Pixels of one row and one coarse level, from column `begin` up to `end`.
struct Run {
  int32_t begin;
  int32_t end;
  int32_t above;  // the run over the first pixel, or kNone
  int32_t below;  // the run under it
  int32_t basin;  // kNone while dry; then a run nearer to the basin's lowest one, which names itself
  uint8_t level;
};

class Landscape {
 public:
  Landscape(Plane<const uint8_t> source, int64_t levelStep, BasinKind kind);

  void Flood(int minimumDepth);
  void Draw(Plane<uint8_t> destination);

 private:
  void JoinRows(int32_t upper, int32_t lower);
  std::vector<int32_t> RunsByLevel() const;
  void FloodRun(int32_t index, int minimumDepth);
  int32_t BasinOf(int32_t index);

  // Visits the runs of another row that touch `run`, starting with `first`.
  template <typename Visit>
  void ForEachOverlap(const Run& run, int32_t first, const Visit& visit) const {
    for (int32_t index = first; index != kNone; index = runs_[index].end < run.end ? index + 1 : kNone)
      visit(index);
  }

  int32_t width_;
  std::vector<Run> runs_;  // in raster order
  std::vector<int32_t> neighbours_;
};

Landscape::Landscape(Plane<const uint8_t> source, int64_t levelStep, BasinKind kind)
    : width_(static_cast<int32_t>(source.width)), neighbours_(2 * source.width + 2) {
  // Exact division of a byte, in a form that vectorises.
  const auto reciprocal = static_cast<uint16_t>(UINT16_MAX / levelStep);
  const uint8_t flip = kind == BasinKind::Maxima ? UINT8_MAX : 0;
  const auto coarsen = [=](uint8_t grey) {
    return static_cast<uint8_t>(static_cast<uint16_t>((grey ^ flip) + 1) * uint32_t{reciprocal} >> 16);
  };

  std::vector<uint8_t> levels(width_);
  std::vector<int32_t> bounds(width_ + 1);
  const auto splitRow = [&](int64_t y) {
    std::transform(source[y], source[y] + width_, levels.begin(), coarsen);
    const int64_t count = 1 + kernels::FindChanges(levels.data(), width_, &bounds[1]);
    bounds[count] = width_;
    return count;
  };

  // The runs of a noisy image outweigh the image. A look at some rows spares them the growth by doubling.
  constexpr int64_t kSampledRowStep = 16;
  int64_t sampledRuns = 0;
  for (int64_t y = 0; y < source.height; y += kSampledRowStep)
    sampledRuns += splitRow(y);
  runs_.reserve(sampledRuns * kSampledRowStep * 5 / 4);

  int32_t previousRow = kNone;
  for (int64_t y = 0; y < source.height; ++y) {
    const int64_t count = splitRow(y);
    const auto row = static_cast<int32_t>(runs_.size());
    for (int64_t i = 0; i < count; ++i)
      runs_.push_back({bounds[i], bounds[i + 1], kNone, kNone, kNone, levels[bounds[i]]});
    if (previousRow != kNone)
      JoinRows(previousRow, row);
    previousRow = row;
  }
}

void Landscape::JoinRows(int32_t upper, int32_t lower) {
  for (int32_t column = 0; column < width_;) {
    Run& top = runs_[upper];
    Run& bottom = runs_[lower];
    top.below = top.begin == column ? lower : top.below;
    bottom.above = bottom.begin == column ? upper : bottom.above;
    column = std::min(top.end, bottom.end);
    upper += top.end == column;
    lower += bottom.end == column;
  }
}

std::vector<int32_t> Landscape::RunsByLevel() const {
  std::array<int32_t, UINT8_MAX + 1> slots = {};
  for (const Run& run : runs_)
    ++slots[run.level];
  std::exclusive_scan(slots.begin(), slots.end(), slots.begin(), 0);
  std::vector<int32_t> order(runs_.size());
  for (int32_t index = 0; index < std::ssize(runs_); ++index)
    order[slots[runs_[index].level]++] = index;
  return order;
}

int32_t Landscape::BasinOf(int32_t index) {
  while (runs_[index].basin != index)
    index = runs_[index].basin = runs_[runs_[index].basin].basin;
  return index;
}

void Landscape::Flood(int minimumDepth) {
  for (const int32_t index : RunsByLevel())
    FloodRun(index, minimumDepth);
}

// A run drains into its lowest wet neighbour. Where it is a pass between two basins, the shallower one
// survives only if it is deep enough.
void Landscape::FloodRun(int32_t index, int minimumDepth) {
  Run& run = runs_[index];
  size_t wetCount = 0;
  const auto note = [&](int32_t neighbour) {
    neighbours_[wetCount] = neighbour;
    wetCount += runs_[neighbour].basin != kNone;
  };
  if (run.begin > 0)
    note(index - 1);
  if (run.end < width_)
    note(index + 1);
  ForEachOverlap(run, run.above, note);
  ForEachOverlap(run, run.below, note);
  if (wetCount == 0) {
    run.basin = index;
    return;
  }

  const auto isLower = [this](int32_t a, int32_t b) { return runs_[a].level < runs_[b].level; };
  const std::span wet(neighbours_.data(), wetCount);
  int32_t basin = BasinOf(*std::min_element(wet.begin(), wet.end(), isLower));
  for (const int32_t neighbour : wet) {
    const int32_t other = BasinOf(neighbour);
    if (other == basin)
      continue;
    const auto [deeper, shallower] =
        isLower(other, basin) ? std::pair(other, basin) : std::pair(basin, other);
    if (run.level - runs_[shallower].level < minimumDepth)
      basin = runs_[shallower].basin = deeper;
  }
  run.basin = basin;
}

// A line takes a pixel from each side, so that it favours neither basin.
void Landscape::Draw(Plane<uint8_t> destination) {
  for (int32_t index = 0; index < std::ssize(runs_); ++index)
    runs_[index].basin = BasinOf(index);

  int64_t y = -1;
  for (int32_t index = 0; index < std::ssize(runs_); ++index) {
    const Run& run = runs_[index];
    if (run.begin == 0)
      std::fill_n(destination[++y], width_, UINT8_MAX);
    else if (runs_[index - 1].basin != run.basin)
      std::fill_n(destination[y] + run.begin - 1, 2, 0);
    ForEachOverlap(run, run.above, [&](int32_t neighbour) {
      const Run& other = runs_[neighbour];
      if (other.basin == run.basin)
        return;
      for (int32_t x = std::max(run.begin, other.begin); x < std::min(run.end, other.end); ++x)
        destination[y - 1][x] = destination[y][x] = 0;
    });
  }
}

}  // namespace

void Watershed(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
               int64_t minimumDepth, BasinKind kind) {
  const int64_t depth = std::clamp<int64_t>(minimumDepth, 1, UINT8_MAX + 1);
  const int64_t levelStep = std::max<int64_t>(depth / kLevelsPerDepth, 1);
  Landscape landscape(Reading(source), levelStep, kind);
  landscape.Flood(static_cast<int>((depth + levelStep / 2) / levelStep));
  landscape.Draw(Writing(destination));
}

}  // namespace qvl::image
