#include "grid/chessboard/neighbour_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "numeric/scalar.h"
#include "platform/core/buffer_copy.h"

namespace qvl::cal::grid {
namespace {

constexpr double kWindowReach = 1.7;    // diagonals, from the centre to each side of the window
constexpr double kShavedShare = 0.125;  // of the side
constexpr size_t kEdgeNeighbours = 4;
constexpr size_t kSelfAndCornerNeighbours = 5;

int64_t IterationsFor(const ChessboardSquare& square, int64_t atLeast) {
  return std::max(static_cast<int64_t>(square.sizeA * kShavedShare), atLeast);
}

SquareQuery QueryForNeighbours(const ChessboardSquare& square) {
  SquareQuery query = {.polarity = Opposite(square.polarity),
                       .iterationCount = IterationsFor(square, 1),
                       .filterByArea = false,
                       .describe = true};
  if (square.greyLevel && square.neighbourGreyLevel) {
    query.grey = (*square.greyLevel + *square.neighbourGreyLevel) / 2;
    query.contrast = std::abs(*square.greyLevel - *square.neighbourGreyLevel);
  }
  return query;
}

// The least squared distance between two contours, or `limit` if that is less.
double SquaredContourGap(const ChessboardSquare& first, const ChessboardSquare& second, double limit) {
  double gap2 = limit;
  // A point that lies far from the other contour shows that those close to it cannot narrow the gap either.
  Point2d measured;
  double clearance2 = 0;
  for (const Point2d point : first.contour) {
    if (SquaredLength(point - measured) < clearance2)
      continue;
    double nearest2 = std::numeric_limits<double>::max();
    for (const Point2d other : second.contour)
      nearest2 = std::min(nearest2, SquaredLength(point - other));
    gap2 = std::min(gap2, nearest2);
    measured = point;
    clearance2 = Square(std::sqrt(nearest2) - std::sqrt(gap2));
  }
  return gap2;
}

// Keeps the (at most four) closest candidates of about the square's size whose outlines lie near its own.
SquareList SelectSquareNeighbours(const ChessboardSquare& square, SquareList candidates) {
  const double gapLimit =
      std::trunc(Square(static_cast<double>(2 * square.iterationCount) + 0.5 * square.sizeA));
  SquareList neighbours;
  for (ChessboardSquare& candidate : candidates) {
    if (!HaveLikeSizes(square, candidate))
      continue;
    candidate.contourGap2 = SquaredContourGap(square, candidate, gapLimit);
    candidate.neighbourGreyLevel = square.greyLevel;
    if (candidate.contourGap2 < gapLimit)
      neighbours.push_back(std::move(candidate));
  }
  if (neighbours.size() > kEdgeNeighbours) {
    std::ranges::stable_sort(neighbours, {}, &ChessboardSquare::contourGap2);
    neighbours.resize(kEdgeNeighbours);
  }
  return neighbours;
}

// The first pixel and the number of pixels of a window along one axis. It stops short of the image's last.
std::pair<int64_t, int64_t> WindowExtent(double centre, double reach, int64_t size) {
  const double first = std::max(0.0, centre - reach);
  const double last = std::min(centre + reach, static_cast<double>(size - 1));
  const double extent = std::min(std::max(last - first, 1.0), static_cast<double>(size - 1) - first);
  return {static_cast<int64_t>(first), static_cast<int64_t>(extent)};
}

}  // namespace

void NeighbourSearch::SetSearchWindow(const ChessboardSquare& square) {
  const auto [left, width] = WindowExtent(square.centre.x, kWindowReach * square.sizeB, image_.width);
  const auto [top, height] = WindowExtent(square.centre.y, kWindowReach * square.sizeB, image_.height);
  window_ = image_.View({left, top, width, height});
  windowOffset_ = {static_cast<double>(left), static_cast<double>(top)};
}

std::optional<ChessboardSquare> NeighbourSearch::DescribeSeed(const ChessboardSquare& seed) {
  SetSearchWindow(seed);
  const SquareList squares = extractor_.ExtractSquares(
      window_, windowOffset_,
      {.polarity = seed.polarity, .iterationCount = IterationsFor(seed, 2), .describe = true});
  const ChessboardSquare* nearest = NearestSquare(squares, seed.centre);
  if (nearest == nullptr || Length(nearest->centre - seed.centre) > seed.sizeB)
    return std::nullopt;
  return *nearest;
}

std::optional<SquareList> NeighbourSearch::SearchSquareNeighbours(const ChessboardSquare& square) {
  SetSearchWindow(square);
  SquareQuery query = QueryForNeighbours(square);
  SquareList neighbours;
  for (const Separation separation : {Separation::Shaving, Separation::Watershed}) {
    query.separation = separation;
    neighbours = SelectSquareNeighbours(square, extractor_.ExtractSquares(window_, windowOffset_, query));
    if (neighbours.size() == kEdgeNeighbours)
      return neighbours;
  }
  if (!VerifySquareSurroundings(square, query))
    return std::nullopt;
  return neighbours;
}

// At the rim, neighbours merge with the margin of the board. Cut off from it, they must still form the
// pattern of 3 x 3 squares.
bool NeighbourSearch::VerifySquareSurroundings(const ChessboardSquare& square, SquareQuery query) {
  if (square.contour.empty())
    return false;
  const core::ImageBufferInfo& mask = windowMask_.Resize(window_.width, window_.height);
  surroundingsMask_.Draw(square, windowOffset_, mask);
  query.describe = false;
  query.smoothLightly = true;
  if (!ShowsSquares(kEdgeNeighbours, mask, query))
    return false;
  query.polarity = square.polarity;
  return ShowsSquares(kSelfAndCornerNeighbours, mask, query);
}

// Whether exactly so many squares lie within the mask, with everything beyond it painted in the other colour.
bool NeighbourSearch::ShowsSquares(size_t count, const core::ImageBufferInfo& mask, SquareQuery query) {
  const core::ImageBufferInfo& masked = maskedWindow_.Resize(window_.width, window_.height);
  core::FillBuffer(masked, query.polarity == Polarity::Bright ? 0 : UINT8_MAX);
  core::CopyWhere(window_, masked, mask);
  for (const Separation separation : {Separation::Shaving, Separation::Watershed}) {
    query.separation = separation;
    if (extractor_.ExtractSquares(masked, windowOffset_, query).size() == count)
      return true;
  }
  return false;
}

}  // namespace qvl::cal::grid
