#include "grid/chessboard/seed_selection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "numeric/angle.h"

namespace qvl::cal::grid {
namespace {

struct Shape {
  const ChessboardSquare* square;
  Point2d direction;
  double size;
};

Shape ShapeOf(const ChessboardSquare& square) {
  const double angle = DegreesToRadians(square.angle);
  return {&square, {std::cos(angle), std::sin(angle)}, square.sizeB};
}

// 1 for equal sizes and parallel directions, and -1 at worst. Sizes are compared relative to the first.
double SquareSimilarity(const Shape& first, const Shape& second) {
  return std::max(-1.0, 1 - std::abs(Cross(first.direction, second.direction)) -
                            std::abs(first.size - second.size) / first.size);
}

// Dark squares come first, and so win a tie.
std::vector<Shape> ShapesOf(const SquareList& bright, const SquareList& dark) {
  std::vector<Shape> shapes;
  shapes.reserve(dark.size() + bright.size());
  for (const SquareList* list : {&dark, &bright})
    std::ranges::transform(*list, std::back_inserter(shapes), ShapeOf);
  return shapes;
}

// Scores each shape by its similarity to all others, and returns the first of the best.
const Shape& ScoreSquareList(const std::vector<Shape>& shapes) {
  const Shape* best = &shapes.front();
  double bestScore = std::numeric_limits<double>::lowest();
  for (const Shape& shape : shapes) {
    double score = 0;
    for (const Shape& other : shapes)
      score += &other == &shape ? 0 : SquareSimilarity(shape, other);
    if (score > bestScore) {
      bestScore = score;
      best = &shape;
    }
  }
  return *best;
}

Point2d WeightedCentroid(const Shape& typical, const SquareList& bright, const SquareList& dark) {
  Point2d sum;
  double weights = 0;
  for (const SquareList* list : {&bright, &dark}) {
    for (const ChessboardSquare& square : *list) {
      const double weight = (SquareSimilarity(typical, ShapeOf(square)) + 1) * 0.5;
      sum += weight * square.centre;
      weights += weight;
    }
  }
  return sum / weights;
}

}  // namespace

std::optional<ChessboardSquare> SelectSeedSquare(const SquareList& bright, const SquareList& dark,
                                                 SeedChoice choice) {
  const std::vector<Shape> shapes = ShapesOf(bright, dark);
  if (shapes.empty())
    return std::nullopt;
  const Shape& typical = ScoreSquareList(shapes);
  if (choice == SeedChoice::MostTypical)
    return *typical.square;

  const Point2d centroid = WeightedCentroid(typical, bright, dark);
  const ChessboardSquare* nearestBright = NearestSquare(bright, centroid);
  const ChessboardSquare* nearestDark = NearestSquare(dark, centroid);
  const auto distance = [centroid](const ChessboardSquare* square) {
    return square != nullptr ? Length(square->centre - centroid) : std::numeric_limits<double>::max();
  };
  return distance(nearestDark) > distance(nearestBright) ? *nearestBright : *nearestDark;
}

}  // namespace qvl::cal::grid
