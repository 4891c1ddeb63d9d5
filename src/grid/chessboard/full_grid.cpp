/*
 * Finds a board of a given size by choosing where it lies in a larger table, estimating its
 * corners there and measuring them in the image. From squares, several placements may be measured,
 * and the one with the fewest hidden corners wins; from confirmed corners, the placement has to be
 * unique. GridMeasurement first refines every corner independently, then goes back over those that
 * were missed or disturbed, using the corners around them. A single corner without an answer
 * rejects the whole placement.
 */
#include "grid/chessboard/full_grid.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "grid/chessboard/corner_estimates.h"
#include "grid/chessboard/corner_pattern.h"
#include "grid/chessboard/corner_refiner.h"
#include "grid/chessboard/lattice_checks.h"
#include "grid/chessboard/local_perspective.h"
#include "grid/chessboard/thread_crew.h"
#include "grid/common/lattice_turn.h"

namespace qvl::cal::grid {
namespace {

// With a tolerance of 5 pixels, a disturbed corner has to lie within 2 pixels of its prediction,
// an undisturbed one within 5.
constexpr double kDisturbedShare = 0.4;  // of the tolerance of a prediction
constexpr size_t kMostPlacementsTried = 16;

// Central differences, and one-sided ones at the rim.
CornerAxes ComputeCornerAxes(const PointTable2D& corners, int64_t row, int64_t column) {
  // The clamped indices are two apart inside the table and one apart at the rim, and the division
  // below uses that distance. The table needs at least two rows and two columns, or the distance
  // would be zero.
  const int64_t left = std::max<int64_t>(column - 1, 0);
  const int64_t right = std::min(column + 1, corners.Columns() - 1);
  const int64_t above = std::max<int64_t>(row - 1, 0);
  const int64_t below = std::min(row + 1, corners.Rows() - 1);
  return {(corners[row][right] - corners[row][left]) / static_cast<double>(right - left),
          (corners[below][column] - corners[above][column]) / static_cast<double>(below - above)};
}

struct MeasuredGrid {
  PointTable2D corners;
  int64_t hiddenCount = 0;
};

// Measures and judges the corners of one placement.
class GridMeasurement {
 public:
  // The polarity is moved to the window's first corner: one that starts at row 2, column 3 lies
  // five steps from the table's origin.
  GridMeasurement(const core::ImageBufferInfo& image, Polarity tablePolarity, const GridPlacement& placement)
      : image_(image),
        refiner_(image),
        originPolarity_(PolarityAfter(tablePolarity, placement.firstRow + placement.firstColumn)),
        turn_(placement.transposed ? LatticeTurn::BottomLeftFirst : LatticeTurn::None) {}

  std::optional<MeasuredGrid> Measure(const PointTable2D& estimates) {
    RefineEstimates(estimates);
    // Starting from the clean corners means that the disturbed ones are measured again as well,
    // not just those that were not found.
    PointTable2D corners = clean_;
    for (int64_t row = 0; row < corners.Rows(); ++row) {
      for (int64_t column = 0; column < corners.Columns(); ++column) {
        if (!IsPresent(corners[row][column]))
          corners[row][column] = MeasureFromNeighbours(row, column);
        if (!IsPresent(corners[row][column]))
          return std::nullopt;
      }
    }
    // The test looks at seen_, since by now corners has no gaps and would pass whatever the image
    // shows. The edges need the full table, so that every cell takes part.
    if (!LinesAreMostlyPresent(seen_) || !HasStraightEdges(image_, corners))
      return std::nullopt;
    // A transposed window is turned here, so that the result has the rows and columns that the
    // caller asked for. Corners without support in the image are counted as hidden.
    return MeasuredGrid{TurnLattice(corners, turn_), std::ranges::count(seen_.Elements(), kMissingPoint)};
  }

 private:
  // Each corner on its own, so the corners are shared out over the threads.
  void RefineEstimates(const PointTable2D& estimates) {
    // Both tables start out empty, because the tasks below write only what they find.
    clean_ = seen_ = PointTable2D(estimates.Rows(), estimates.Columns(), kMissingPoint);
    const int64_t columns = estimates.Columns();
    // The calling object's refiner serves thread 0 and the helpers serve the rest, so no two
    // threads share one.
    const ThreadCrew crew(estimates.Rows() * columns);
    std::deque<CornerRefiner> helpers;
    while (std::ssize(helpers) < crew.threadCount() - 1)
      helpers.emplace_back(image_);
    // The index runs row by row: with 7 columns, index 16 is row 2, column 2. Each index writes
    // only its own cell of the two tables.
    crew.Run(estimates.Rows() * columns, [&](int64_t thread, int64_t index) {
      const int64_t row = index / columns;
      const int64_t column = index % columns;
      const CornerAxes axes = ComputeCornerAxes(estimates, row, column);
      CornerRefiner& refiner = thread == 0 ? refiner_ : helpers[thread - 1];
      const CornerRefinementResult refined = refiner.RefineCorner(estimates[row][column], axes);
      if (!IsPresent(refined.position))
        return;
      seen_[row][column] = refined.position;
      if (!refined.disturbed)
        clean_[row][column] = refined.position;
    });
  }

  // A second try, from where the corners around it say that it is. Where that finds no corner, or a disturbed
  // one far away, their prediction stands. An undisturbed one far away contradicts them: if it is flawless,
  // the board is bent there, and otherwise there is no answer.
  Point2d MeasureFromNeighbours(int64_t row, int64_t column) {
    // Clean corners make the better basis. The disturbed ones are drawn in only when the clean
    // ones allow no fit, and seen_ then includes what this second pass has found so far.
    auto predicted = PredictFromLocalPerspective(clean_, row, column);
    if (!predicted)
      predicted = PredictFromLocalPerspective(seen_, row, column);
    if (!predicted)
      return kMissingPoint;

    const auto showsCorner = [&](Point2d position) {
      return ShowsCorner(position, predicted->axes, row + column);
    };
    const CornerRefinementResult refined = refiner_.RefineCorner(predicted->position, predicted->axes);
    if (showsCorner(refined.position)) {
      if (predicted->Admits(refined.position, refined.disturbed ? kDisturbedShare : 1))
        return seen_[row][column] = refined.position;
      if (!refined.disturbed) {
        const bool flawless =
            ShowsCorner(refined.position, predicted->axes, row + column, &CornerPattern::IsFlawless);
        // A missing point returned here makes Measure drop the placement, as a clear corner in the
        // wrong place speaks against it.
        return seen_[row][column] = flawless ? refined.position : kMissingPoint;
      }
    }
    // The prediction is returned either way, but it enters seen_ only if the image shows a corner
    // there. Otherwise the corner counts as hidden and weakens its row and column in the later
    // test.
    seen_[row][column] = showsCorner(predicted->position) ? predicted->position : kMissingPoint;
    return predicted->position;
  }

  // The expected colours depend on the steps from the window's first corner. The test is a member
  // of CornerPattern, so the same sampling serves both the ordinary check and the stricter one.
  bool ShowsCorner(Point2d position, const CornerAxes& axes, int64_t stepsFromOrigin,
                   bool (CornerPattern::*test)(Polarity) const = &CornerPattern::IsCorner) const {
    const auto pattern = CornerPattern::Sample(image_, position, axes);
    return pattern && std::invoke(test, *pattern, PolarityAfter(originPolarity_, stepsFromOrigin));
  }

  // Held by reference, so the image description has to outlive the measurement.
  const core::ImageBufferInfo& image_;
  CornerRefiner refiner_;
  Polarity originPolarity_;
  LatticeTurn turn_;
  PointTable2D seen_;   // the corners that the image shows
  PointTable2D clean_;  // those of them that the first try found undisturbed
};

std::optional<PointTable2D> PredictMissingCorners(const PointTable2D& corners) {
  PointTable2D estimates = corners;
  for (int64_t row = 0; row < corners.Rows(); ++row) {
    for (int64_t column = 0; column < corners.Columns(); ++column) {
      if (IsPresent(corners[row][column]))
        continue;
      // Predictions are made from the given corners and never from the estimates filled in before,
      // so errors do not build up and the order of the loop does not matter.
      const auto predicted = PredictFromLocalPerspective(corners, row, column);
      if (!predicted)
        return std::nullopt;
      estimates[row][column] = predicted->position;
    }
  }
  return estimates;
}

std::optional<PointTable2D> CornersOf(std::optional<MeasuredGrid> grid) {
  return grid ? std::optional(std::move(grid->corners)) : std::nullopt;
}

}  // namespace

std::optional<PointTable2D> FullGridFromSquares(const core::ImageBufferInfo& image,
                                                const SquareCentreTable& squares,
                                                const WindowSquares& windowSquares, GridSize size) {
  // A grid of 7 by 5 corners encloses 6 by 4 squares, hence one less each way.
  std::vector<GridPlacement> placements =
      ChooseGridPlacement(squares.centres, {size.rows - 1, size.columns - 1});
  placements.resize(std::min(placements.size(), kMostPlacementsTried));

  std::optional<MeasuredGrid> best;
  for (const GridPlacement& placement : placements) {
    // The window is a table of its own, so the placement within it starts at row 0 and column 0.
    const auto centres = CollectGridSquareCentres(windowSquares(placement), {.size = placement.size});
    if (!centres)
      continue;
    auto grid =
        GridMeasurement(image, squares.originPolarity, placement).Measure(CornersFromSquareCentres(*centres));
    // Only a strictly lower count replaces the best, so the earlier placement wins a tie.
    if (grid && (!best || grid->hiddenCount < best->hiddenCount))
      best = std::move(grid);
    // No later placement can have fewer than zero hidden corners.
    if (best && best->hiddenCount == 0)
      break;
  }
  return CornersOf(std::move(best));
}

std::optional<PointTable2D> FullGridFromCorners(const core::ImageBufferInfo& image,
                                                const ConfirmedCorners& confirmed, GridSize size) {
  const std::vector<GridPlacement> placements = ChooseGridPlacement(confirmed.corners, size);
  // Several windows with equally few gaps leave open which of them is the board, and none means
  // that the table is too small.
  if (placements.size() != 1)
    return std::nullopt;
  const auto estimates = PredictMissingCorners(CopyWindow(confirmed.corners, placements.front()));
  if (!estimates)
    return std::nullopt;
  return CornersOf(GridMeasurement(image, confirmed.originPolarity, placements.front()).Measure(*estimates));
}

}  // namespace qvl::cal::grid
