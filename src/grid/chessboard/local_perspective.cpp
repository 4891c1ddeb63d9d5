/*
 * Predicts a corner from those around it by fitting a perspective mapping from lattice steps to
 * pixels, with the sought corner at step (0, 0). PredictFromLocalPerspective gathers samples from
 * a growing neighbourhood until a fit succeeds. The result carries the local axes and the scatter
 * of the fit, from which Admits later derives how far a measured position may stray.
 */
#include "grid/chessboard/local_perspective.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "grid/common/lattice_turn.h"
#include "numeric/row_pointer_matrix.h"

namespace qvl::cal::grid {
namespace {

constexpr int64_t kNearestReach = 2;  // lattice steps
constexpr int64_t kFarthestReach = 4;
// Six corners give twelve equations for eight unknowns, which leaves some over to show the
// scatter.
constexpr int64_t kFewestCorners = 6;
constexpr double kWorstCondition = 200;

// The tolerance is the largest of these. Distortion and noise raise the scatter, and so does a stray among
// the others.
constexpr double kToleratedPixels = 1;
constexpr double kToleratedShare = 0.04;  // of a square's width
constexpr double kToleratedScatters = 10;

struct Sample {
  Point2d steps;  // from the corner that is sought
  Point2d pixel;
};

std::vector<Sample> CornersWithin(int64_t reach, const PointTable2D& corners, int64_t row, int64_t column) {
  std::vector<Sample> samples;
  for (int64_t down = -reach; down <= reach; ++down) {
    for (int64_t across = -reach; across <= reach; ++across) {
      // The sought corner is left out, so that its own position cannot sway the prediction. The
      // neighbours may lie outside the table, so the presence test has to come before the read.
      if ((down != 0 || across != 0) && IsPresent(corners, row + down, column + across))
        samples.push_back(
            {{static_cast<double>(across), static_cast<double>(down)}, corners[row + down][column + across]});
    }
  }
  return samples;
}

// Fits pixel = (origin + u * a + v * b) / (1 + u * g + v * h), with the pixels centred and scaled.
std::optional<PredictedCorner> FitPerspective(const std::vector<Sample>& samples) {
  if (std::ssize(samples) < kFewestCorners)
    return std::nullopt;
  Point2d centre;
  for (const Sample& sample : samples)
    centre += sample.pixel / static_cast<double>(samples.size());
  // The lower limit of 1 keeps the division by the scale from failing when the pixels coincide.
  double scale = 1;
  for (const Sample& sample : samples)
    scale = std::max(scale, Length(sample.pixel - centre));

  std::array<double, 8> unknowns;
  RowPointerMatrix system(2 * std::ssize(samples), std::ssize(unknowns));
  std::vector<double> targets;
  for (const Sample& sample : samples) {
    const auto [u, v] = sample.steps;
    const auto [x, y] = (sample.pixel - centre) / scale;
    // Multiplying the mapping by its denominator makes it linear in the unknowns, with the terms
    // in g and h moved to the left. Each sample fills two rows, for x and y, and the number of
    // targets so far is the index of the first.
    SetMatrixRow(system, std::array{1.0, 0.0, u, 0.0, v, 0.0, -u * x, -v * x}, std::ssize(targets));
    SetMatrixRow(system, std::array{0.0, 1.0, 0.0, u, 0.0, v, -u * y, -v * y}, std::ssize(targets) + 1);
    targets.insert(targets.end(), {x, y});
  }
  double condition = 0;
  // Corners that all lie on one line, for instance, cannot determine the mapping, however many
  // there are.
  if (SolveBySvd(system, targets, unknowns, &condition) != NumericStatus::Done || condition > kWorstCondition)
    return std::nullopt;

  const auto [originX, originY, aX, aY, bX, bY, g, h] = unknowns;
  const Point2d origin = {originX, originY};
  const Point2d a = {aX, aY};
  const Point2d b = {bX, bY};
  double squares = 0;
  for (const Sample& sample : samples) {
    const auto [u, v] = sample.steps;
    squares += SquaredLength(centre + scale * (origin + u * a + v * b) / (1 + u * g + v * h) - sample.pixel);
  }
  // At step (0, 0) the mapping gives the origin, and its derivatives there are the axes. In x, a =
  // 0.5, g = 0.2 and an origin of 0.1 give 0.48, or 24 pixels at a scale of 50.
  return PredictedCorner{.position = centre + scale * origin,
                         .axes = {scale * (a - g * origin), scale * (b - h * origin)},
                         .scatter = std::sqrt(squares / static_cast<double>(samples.size()))};
}

}  // namespace

bool PredictedCorner::Admits(Point2d measured, double share) const {
  // A square 50 pixels wide and a scatter of 0.1 give the largest of 1, 2 and 1, so 2 pixels.
  const double tolerance =
      std::max({kToleratedPixels, kToleratedShare * SquareWidth(axes), kToleratedScatters * scatter});
  return Length(measured - position) <= share * tolerance;
}

std::optional<PredictedCorner> PredictFromLocalPerspective(const PointTable2D& corners, int64_t row,
                                                           int64_t column) {
  // The nearest corners are preferred, and a wider reach is tried only if they are too few or
  // badly placed for a fit.
  for (int64_t reach = kNearestReach; reach <= kFarthestReach; ++reach) {
    if (const auto corner = FitPerspective(CornersWithin(reach, corners, row, column)))
      return corner;
  }
  return std::nullopt;
}

}  // namespace qvl::cal::grid
