#include "grid/chessboard/patch_search.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "grid/chessboard/corner_pattern.h"
#include "grid/chessboard/work_image.h"
#include "platform/image/arithmetic.h"
#include "platform/image/filter.h"
#include "platform/image/morphology.h"
#include "platform/image/threshold.h"

namespace qvl::cal::grid {
namespace {

constexpr int64_t kSmallestImageSide = 32;
constexpr int64_t kThresholdReach = 10;  // pixels: squares up to about twice this are found at each scale
constexpr double kNeighbourReach = 1.5;  // diagonals
constexpr double kSmallestAxisSine = 0.5;
constexpr double kLowestClarity = 0.5;

// The steps to the nearest bright square, and to the nearest one in another direction. `bright` is sorted by
// y.
std::optional<CornerAxes> AxesTowardsNeighbours(const ChessboardSquare& square, const SquareList& bright) {
  const double reach = kNeighbourReach * square.sizeB;
  std::vector<Point2d> steps;
  auto other = std::ranges::partition_point(bright, [&](const ChessboardSquare& candidate) {
    return candidate.centre.y < square.centre.y - reach;
  });
  for (; other != bright.end() && other->centre.y < square.centre.y + reach; ++other) {
    const Point2d step = other->centre - square.centre;
    if (SquaredLength(step) < reach * reach && HaveLikeSizes(square, *other))
      steps.push_back(step);
  }
  std::ranges::sort(steps, {}, [](Point2d step) { return SquaredLength(step); });
  for (const Point2d step : steps) {
    const double area = Cross(steps.front(), step);
    if (std::abs(area) > kSmallestAxisSine * Length(steps.front()) * Length(step))
      return CornerAxes{steps.front(), area > 0 ? step : -step};
  }
  return std::nullopt;
}

bool HasFourCorners(const core::ImageBufferInfo& image, Point2d darkCentre, const CornerAxes& axes) {
  for (const Point2d side : {Point2d{-1, -1}, {1, 1}, {1, -1}, {-1, 1}}) {
    const auto pattern =
        CornerPattern::Sample(image, darkCentre + 0.5 * (side.x * axes.column + side.y * axes.row), axes);
    if (!pattern || pattern->Clarity(side.x == side.y ? Polarity::Dark : Polarity::Bright) < kLowestClarity)
      return false;
  }
  return true;
}

// In the pixels of the image that was reduced by `scale`.
SquareCentreTable PatchAround(Point2d darkCentre, const CornerAxes& axes, double scale) {
  constexpr Point2d kHalfPixel = {0.5, 0.5};
  SquareCentreTable patch = {PointTable2D(3, 3), Polarity::Dark};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const Point2d centre = darkCentre + (column - 1) * axes.column + (row - 1) * axes.row;
      patch.centres[row][column] = scale * (centre + kHalfPixel) - kHalfPixel;
    }
  }
  return patch;
}

void AddPatches(const core::ImageBufferInfo& image, double scale, CChessboardSquareExtractor& extractor,
                std::vector<SquareCentreTable>& patches) {
  if (std::min(image.width, image.height) >= 2 * kSmallestImageSide) {
    WorkImage half(core::SampleType::UInt8);
    const core::ImageBufferInfo& halved = half.Resize(image.width / 2, image.height / 2);
    image::Halve(image, halved);
    AddPatches(halved, 2 * scale, extractor, patches);
  }

  WorkImage w1(core::SampleType::UInt8), w2(core::SampleType::UInt8);
  const auto& lo = w1.Resize(image.width, image.height);
  const auto& binary = w2.Resize(image.width, image.height);
  image::Erode(image, lo, kThresholdReach);
  image::Dilate(image, binary, kThresholdReach);
  for (int64_t y = 0; y < image.height; ++y) {
    auto *a = lo.Row<uint8_t>(y), *b = binary.Row<uint8_t>(y), *s = image.Row<uint8_t>(y);
    for (int64_t x = 0, n = image.width; x < n; ++x)
      b[x] = 2 * s[x] > a[x] + b[x] ? 255 : 0;
  }

  const auto extract = [&](Polarity polarity) {
    return extractor.ExtractSquares(binary, {}, {.polarity = polarity, .iterationCount = 1, .grey = 0});
  };
  SquareList bright = extract(Polarity::Bright);
  std::ranges::sort(bright, {}, [](const ChessboardSquare& square) { return square.centre.y; });
  for (const ChessboardSquare& square : extract(Polarity::Dark)) {
    const auto axes = AxesTowardsNeighbours(square, bright);
    if (axes && HasFourCorners(image, square.centre, *axes))
      patches.push_back(PatchAround(square.centre, *axes, scale));
  }
}

}  // namespace

std::vector<SquareCentreTable> FindBoardPatches(const core::ImageBufferInfo& image,
                                                CChessboardSquareExtractor& extractor) {
  std::vector<SquareCentreTable> patches;
  AddPatches(image, 1, extractor, patches);
  return patches;
}

}  // namespace qvl::cal::grid
