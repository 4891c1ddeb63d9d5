#include "grid/chessboard/patch_search.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "grid/chessboard/corner_pattern.h"
#include "grid/chessboard/thread_crew.h"
#include "grid/chessboard/work_image.h"
#include "grid/common/bucket_grid.h"
#include "grid/kernels/min_max_filter.h"
#include "platform/image/filter.h"

namespace qvl::cal::grid {
namespace {

constexpr int64_t kSmallestImageSide = 32;
constexpr double kThresholdWindow = 20;  // pixels; each scale finds the squares up to about this size
constexpr double kNeighbourReach = 2;    // diagonals
constexpr double kSmallestSine = 0.5;    // between two steps that count as different directions

// The first spares small squares, and the second parts blurred ones.
constexpr int64_t kIterationCounts[] = {1, 2};

// Stricter than for a corner within a lattice, since here no neighbours vouch for it.
constexpr double kLowestClarity = 0.5;
constexpr double kLowestPurity = 3.5;

// The steps to the nearest like square, and to the nearest one in another direction.
std::optional<std::pair<Point2d, Point2d>> ShortestSteps(const ChessboardSquare& square,
                                                         const SquareList& squares,
                                                         const BucketGrid& centres) {
  const auto nearestStep = [&](const auto& accept) -> std::optional<Point2d> {
    const auto nearest = centres.Nearest(square.centre, kNeighbourReach * square.sizeB, [&](int64_t i) {
      return HaveLikeSizes(square, squares[i]) && accept(squares[i].centre - square.centre);
    });
    return nearest ? std::optional(squares[*nearest].centre - square.centre) : std::nullopt;
  };
  const auto first = nearestStep([](Point2d step) { return step != Point2d{}; });
  if (!first)
    return std::nullopt;
  const auto second = nearestStep([&](Point2d step) {
    return std::abs(Cross(*first, step)) > kSmallestSine * Length(*first) * Length(step);
  });
  return second ? std::optional(std::pair(*first, *second)) : std::nullopt;
}

bool HasFourCorners(const core::ImageBufferInfo& image, const BoardPatch& patch) {
  const auto isCorner = [&](Point2d side) {
    const Point2d corner = patch.centre + 0.5 * (side.x * patch.axes.column + side.y * patch.axes.row);
    const auto pattern = CornerPattern::Sample(image, corner, patch.axes);
    return pattern &&
           pattern->Clarity(side.x == side.y ? patch.polarity : Opposite(patch.polarity)) > kLowestClarity &&
           pattern->Purity() > kLowestPurity;
  };
  return isCorner({-1, -1}) && isCorner({1, 1}) && isCorner({1, -1}) && isCorner({-1, 1});
}

// Of the four quarter turns, the one whose columns run most nearly to the right and rows most nearly down.
CornerAxes Upright(const CornerAxes& axes) {
  const auto [column, row] = axes;
  const CornerAxes turns[] = {axes, {row, -column}, {-column, -row}, {-row, column}};
  return *std::ranges::max_element(turns, {}, [](const CornerAxes& turned) {
    return turned.column.x / Length(turned.column) + turned.row.y / Length(turned.row);
  });
}

// The steps to squares of one colour run along the board's diagonals. Seen squarely these are the two
// shortest; on a slanted board one of the two may be a double step along a row instead.
std::optional<BoardPatch> PatchAlong(const core::ImageBufferInfo& image, const ChessboardSquare& square,
                                     Point2d first, Point2d second) {
  const std::pair<Point2d, Point2d> diagonals[] = {{first, second},
                                                   {first, second + first},
                                                   {first, second - first},
                                                   {second, second + first},
                                                   {second, second - first}};
  for (auto [down, up] : diagonals) {
    if (Cross(up, down) < 0)
      std::swap(up, down);
    const BoardPatch patch = {square.centre, Upright({(down + up) / 2, (down - up) / 2}), square.polarity};
    if (HasFourCorners(image, patch))
      return patch;
  }
  return std::nullopt;
}

void AddPatchesAmong(const SquareList& squares, const core::ImageBufferInfo& image,
                     std::vector<BoardPatch>& patches) {
  std::vector<Point2d> points;
  for (const ChessboardSquare& square : squares)
    points.push_back(square.centre);
  if (points.empty())
    return;
  const BucketGrid centres(std::move(points));
  for (const ChessboardSquare& square : squares) {
    const auto steps = ShortestSteps(square, squares, centres);
    if (const auto patch = steps ? PatchAlong(image, square, steps->first, steps->second) : std::nullopt)
      patches.push_back(*patch);
  }
}

void ThresholdLocally(const core::ImageBufferInfo& image, const core::ImageBufferInfo& destination) {
  MinMaxFilter filter(kThresholdWindow);
  filter.RunMinMaxFilter(image, Residual::Bright);
  if (!filter.ResidualImage(Residual::Bright))
    throw WorkImageUnavailable();
  filter.ThresholdFilterResidual(destination, 1, Residual::Bright);
}

// The image, halved again and again while it is large enough, each with its local threshold.
struct ScaleLevel {
  WorkImage halved{core::SampleType::UInt8};  // unused at the first level
  WorkImage twoToneStorage{core::SampleType::UInt8};
  const core::ImageBufferInfo* image = nullptr;
  const core::ImageBufferInfo* twoTone = nullptr;
};

std::deque<ScaleLevel> ScaleLevels(const core::ImageBufferInfo& image) {
  std::deque<ScaleLevel> levels(1);
  levels.front().image = &image;
  for (const core::ImageBufferInfo* last = &image;
       std::min(last->width, last->height) >= 2 * kSmallestImageSide;) {
    ScaleLevel& level = levels.emplace_back();
    level.image = &level.halved.Resize(last->width / 2, last->height / 2);
    image::Halve(*last, *level.image);
    last = level.image;
  }
  for (ScaleLevel& level : levels)
    level.twoTone = &level.twoToneStorage.Resize(level.image->width, level.image->height);
  return levels;
}

// A patch found at half of this scale.
BoardPatch Doubled(BoardPatch patch) {
  patch.centre = 2 * patch.centre + Point2d{0.5, 0.5};
  patch.axes = {2 * patch.axes.column, 2 * patch.axes.row};
  return patch;
}

}  // namespace

SquareCentreTable BoardPatch::Squares() const {
  SquareCentreTable squares = {PointTable2D(3, 3), polarity};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      squares.centres[row][column] = centre + (column - 1) * axes.column + (row - 1) * axes.row;
  }
  return squares;
}

std::vector<BoardPatch> FindBoardPatches(const core::ImageBufferInfo& image, ExtractorSet& extractors) {
  std::deque<ScaleLevel> levels = ScaleLevels(image);
  // Glare joins the bright squares and spreading ink the dark ones, so each colour is searched alone.
  struct Query {
    Polarity polarity;
    int64_t iterationCount;
  };
  std::vector<Query> queries;
  for (const Polarity polarity : {Polarity::Dark, Polarity::Bright}) {
    for (const int64_t iterationCount : kIterationCounts)
      queries.push_back({polarity, iterationCount});
  }
  const int64_t levelCount = std::ssize(levels);
  const int64_t jobCount = levelCount * std::ssize(queries);
  const ThreadCrew crew(jobCount);
  extractors.Prepare(crew.threadCount());
  crew.Run(levelCount,
           [&](int64_t, int64_t level) { ThresholdLocally(*levels[level].image, *levels[level].twoTone); });
  std::vector<std::vector<BoardPatch>> found(jobCount);
  crew.Run(jobCount, [&](int64_t thread, int64_t job) {
    const ScaleLevel& level = levels[job / std::ssize(queries)];
    const Query query = queries[job % std::ssize(queries)];
    const SquareQuery squares = {
        .polarity = query.polarity, .iterationCount = query.iterationCount, .grey = 0};
    AddPatchesAmong(extractors[thread].ExtractSquares(*level.twoTone, {}, squares), *level.image, found[job]);
  });

  // The smallest scale first, each patch doubled once for every scale above its own.
  std::vector<BoardPatch> patches;
  for (int64_t level = levelCount - 1; level >= 0; --level) {
    for (BoardPatch& patch : patches)
      patch = Doubled(patch);
    for (int64_t query = 0; query < std::ssize(queries); ++query) {
      const std::vector<BoardPatch>& own = found[level * std::ssize(queries) + query];
      patches.insert(patches.end(), own.begin(), own.end());
    }
  }
  return patches;
}

}  // namespace qvl::cal::grid
