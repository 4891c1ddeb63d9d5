#include "grid/chessboard/full_grid.h"

#include <algorithm>
#include <vector>

#include "grid/chessboard/corner_estimates.h"
#include "grid/chessboard/corner_pattern.h"
#include "grid/chessboard/corner_refiner.h"
#include "grid/chessboard/local_perspective.h"

namespace qvl::cal::grid {
namespace {

constexpr double kLowestClarity = 0.3;
constexpr double kLargestBend = 0.5;  // the change from one step of a line to the next, over their mean
constexpr size_t kMostPlacementsTried = 16;

// Central differences, and one-sided ones at the rim.
CornerAxes ComputeCornerAxes(const PointTable2D& corners, int64_t row, int64_t column) {
  const int64_t left = std::max<int64_t>(column - 1, 0);
  const int64_t right = std::min(column + 1, corners.Columns() - 1);
  const int64_t above = std::max<int64_t>(row - 1, 0);
  const int64_t below = std::min(row + 1, corners.Rows() - 1);
  return {(corners[row][right] - corners[row][left]) / static_cast<double>(right - left),
          (corners[below][column] - corners[above][column]) / static_cast<double>(below - above)};
}

PointTable2D QuarterTurn(const PointTable2D& corners) {
  PointTable2D turned(corners.Columns(), corners.Rows());
  for (int64_t row = 0; row < turned.Rows(); ++row) {
    for (int64_t column = 0; column < turned.Columns(); ++column)
      turned[row][column] = corners[corners.Rows() - 1 - column][row];
  }
  return turned;
}

bool RowsAreMostlyPresent(const PointTable2D& corners) {
  for (int64_t row = 0; row < corners.Rows(); ++row) {
    if (2 * std::ranges::count(corners[row], kMissingPoint) >= corners.Columns())
      return false;
  }
  return true;
}

bool RowsAreSmooth(const PointTable2D& corners) {
  for (int64_t row = 0; row < corners.Rows(); ++row) {
    for (int64_t column = 1; column + 1 < corners.Columns(); ++column) {
      const Point2d before = corners[row][column] - corners[row][column - 1];
      const Point2d after = corners[row][column + 1] - corners[row][column];
      if (Length(after - before) > kLargestBend * Length(after + before) / 2)
        return false;
    }
  }
  return true;
}

bool RowsAndColumns(bool (*rowsPass)(const PointTable2D&), const PointTable2D& corners) {
  return rowsPass(corners) && rowsPass(QuarterTurn(corners));
}

struct MeasuredGrid {
  PointTable2D corners;
  int64_t hiddenCount = 0;
};

// Measures the corners of one placement.
class GridMeasurement {
 public:
  GridMeasurement(const core::ImageBufferInfo& image, Polarity tablePolarity, const GridPlacement& placement)
      : image_(image),
        refiner_(image),
        originPolarity_(PolarityAfter(tablePolarity, placement.firstRow + placement.firstColumn)),
        transposed_(placement.transposed) {}

  // The table has holes where the image shows no corner.
  PointTable2D RefineAll(const PointTable2D& estimates) {
    PointTable2D seen(estimates.Rows(), estimates.Columns());
    for (int64_t row = 0; row < seen.Rows(); ++row) {
      for (int64_t column = 0; column < seen.Columns(); ++column)
        seen[row][column] =
            Refine({estimates[row][column], ComputeCornerAxes(estimates, row, column)}, row + column);
    }
    return seen;
  }

  // Looks for the missing corners again from better estimates, fills the holes that remain, and judges the
  // whole.
  std::optional<MeasuredGrid> Complete(PointTable2D seen) {
    PointTable2D corners = seen;
    for (int64_t row = 0; row < seen.Rows(); ++row) {
      for (int64_t column = 0; column < seen.Columns(); ++column) {
        if (IsPresent(seen[row][column]))
          continue;
        const auto predicted = PredictFromLocalPerspective(seen, row, column);
        if (!predicted || !IsInImage(predicted->position))
          return std::nullopt;
        seen[row][column] = Refine(*predicted, row + column);
        corners[row][column] = IsPresent(seen[row][column]) ? seen[row][column] : predicted->position;
      }
    }
    if (!RowsAndColumns(RowsAreMostlyPresent, seen) || !RowsAndColumns(RowsAreSmooth, corners))
      return std::nullopt;
    return MeasuredGrid{transposed_ ? QuarterTurn(corners) : corners,
                        std::ranges::count(seen.Elements(), kMissingPoint)};
  }

 private:
  Point2d Refine(const PredictedCorner& estimate, int64_t stepsFromOrigin) {
    const CornerRefinementResult refined = refiner_.RefineCorner(estimate.position, estimate.axes);
    if (refined.status != RefinementStatus::Converged)
      return kMissingPoint;
    const auto pattern = CornerPattern::Sample(image_, refined.position, estimate.axes);
    const Polarity polarity = PolarityAfter(originPolarity_, stepsFromOrigin);
    const bool isCorner = pattern && pattern->Score(polarity) > kLowestCornerScore &&
                          pattern->Clarity(polarity) > kLowestClarity;
    return isCorner ? refined.position : kMissingPoint;
  }

  bool IsInImage(Point2d point) const {
    return point.x >= 0 && point.x <= static_cast<double>(image_.width - 1) && point.y >= 0 &&
           point.y <= static_cast<double>(image_.height - 1);
  }

  const core::ImageBufferInfo& image_;
  CornerRefiner refiner_;
  Polarity originPolarity_;
  bool transposed_;
};

}  // namespace

std::optional<PointTable2D> FullGridFromSquares(const core::ImageBufferInfo& image,
                                                const SquareCentreTable& squares, GridSize size) {
  std::vector<GridPlacement> placements =
      ChooseGridPlacements(squares.centres, {size.rows - 1, size.columns - 1});
  placements.resize(std::min(placements.size(), kMostPlacementsTried));

  std::optional<MeasuredGrid> best;
  for (const GridPlacement& placement : placements) {
    const auto centres = CollectGridSquareCentres(squares.centres, placement);
    if (!centres)
      continue;
    GridMeasurement measurement(image, squares.originPolarity, placement);
    auto grid = measurement.Complete(measurement.RefineAll(CornersFromSquareCentres(*centres)));
    if (grid && (!best || grid->hiddenCount < best->hiddenCount))
      best = std::move(grid);
    if (best && best->hiddenCount == 0)
      break;
  }
  return best ? std::optional(std::move(best->corners)) : std::nullopt;
}

std::optional<PointTable2D> FullGridFromCorners(const core::ImageBufferInfo& image,
                                                const ConfirmedCorners& confirmed, GridSize size) {
  const std::vector<GridPlacement> placements = ChooseGridPlacements(confirmed.corners, size);
  if (placements.size() != 1)
    return std::nullopt;
  const GridPlacement& placement = placements.front();
  auto grid = GridMeasurement(image, confirmed.originPolarity, placement)
                  .Complete(CopyWindow(confirmed.corners, placement));
  return grid ? std::optional(std::move(grid->corners)) : std::nullopt;
}

}  // namespace qvl::cal::grid
