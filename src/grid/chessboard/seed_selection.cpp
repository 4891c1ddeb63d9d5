/*
 * Scores each square by its resemblance to the rest of both colours and takes the highest scorer.
 * That one is either the seed itself or the yardstick for a weighted centroid, whose nearest
 * square becomes the seed. Squares unlike the yardstick pull the centroid little. Two empty lists
 * give no seed.
 */
#include "grid/chessboard/seed_selection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/angle.h"

namespace qvl::cal::grid {
namespace {

// 1 for equal sizes and parallel directions, and -1 at worst. Sizes are compared relative to the first.
double SquareSimilarity(const ChessboardSquare& first, const ChessboardSquare& second) {
  // The sine treats directions 180 degrees apart as parallel. For sizeB 40 against 50 and a turn
  // of 30 degrees the result is 1 - 0.5 - 0.25 = 0.25. The floor of -1 limits what one huge blob
  // can take from a sum and keeps the centroid weights from going negative.
  return std::max(-1.0, 1 - std::abs(std::sin(DegreesToRadians(first.angle - second.angle))) -
                            std::abs(first.sizeB - second.sizeB) / first.sizeB);
}

struct Candidate {
  const ChessboardSquare* square = nullptr;
  double score = std::numeric_limits<double>::lowest();
};

// The first of the squares of one colour that are most like all others, of their own colour first.
Candidate ScoreSquareList(const SquareList& own, const SquareList& other) {
  Candidate best;
  for (const ChessboardSquare& square : own) {
    double score = 0;
    for (const ChessboardSquare& another : own)
      score += &another == &square ? 0 : SquareSimilarity(square, another);
    for (const ChessboardSquare& another : other)
      score += SquareSimilarity(square, another);
    if (score > best.score)
      best = {&square, score};
  }
  return best;
}

Point2d WeightedCentroid(const ChessboardSquare& typical, const SquareList& bright, const SquareList& dark) {
  Point2d sum;
  double weights = 0;
  for (const SquareList* list : {&bright, &dark}) {
    for (const ChessboardSquare& square : *list) {
      const double weight = (SquareSimilarity(typical, square) + 1) * 0.5;
      sum += weight * square.centre;
      weights += weight;
    }
  }
  // The typical square is itself in one of the lists and, with a nonzero sizeB, weighs 1, so the
  // divisor is not zero.
  return sum / weights;
}

}  // namespace

std::optional<ChessboardSquare> SelectSeedSquare(const SquareList& bright, const SquareList& dark,
                                                 SeedChoice choice) {
  const Candidate typicalBright = ScoreSquareList(bright, dark);
  const Candidate typicalDark = ScoreSquareList(dark, bright);  // which wins a tie
  const ChessboardSquare* typical =
      typicalBright.score > typicalDark.score ? typicalBright.square : typicalDark.square;
  if (typical == nullptr)
    return std::nullopt;
  if (choice == SeedChoice::MostTypical)
    return *typical;

  const Point2d centroid = WeightedCentroid(*typical, bright, dark);
  const ChessboardSquare* nearestBright = NearestSquare(bright, centroid);
  const ChessboardSquare* nearestDark = NearestSquare(dark, centroid);
  const auto distance = [centroid](const ChessboardSquare* square) {
    return square != nullptr ? Length(square->centre - centroid) : std::numeric_limits<double>::max();
  };
  // An empty list counts as infinitely far, so its null pointer is not followed. Both cannot be
  // empty here, since a typical square was found. A tie goes to dark.
  return distance(nearestDark) > distance(nearestBright) ? *nearestBright : *nearestDark;
}

}  // namespace qvl::cal::grid
