#include "grid/lattice_orientation.h"

#include <gtest/gtest.h>

#include <numbers>

namespace qvl::cal::grid {
namespace {

constexpr Point2d kRight = {10, 0};
constexpr Point2d kDown = {0, 10};
const core::ImageBufferInfo kImage = {.width = 61, .height = 21};

// Upright, from the pixel (0, 0).
CGridFinder Found(int64_t rows, int64_t columns) {
  CGridFinder finder = {.lattice = {rows, columns}};
  for (int64_t row = 0; row < rows; ++row) {
    for (int64_t column = 0; column < columns; ++column)
      finder.lattice[row][column] = static_cast<double>(column) * kRight + static_cast<double>(row) * kDown;
  }
  return finder;
}

// The pixel of the origin, and the step along X; that along Y is a quarter turn clockwise of it.
void ExpectFrame(const CGridFinder& finder, Point2d origin, Point2d x) {
  for (int64_t row = 0; row < finder.lattice.Rows(); ++row) {
    for (int64_t column = 0; column < finder.lattice.Columns(); ++column) {
      const Point2d expected = origin + static_cast<double>(column - finder.origin.column) * x +
                               static_cast<double>(row - finder.origin.row) * Point2d{-x.y, x.x};
      ASSERT_TRUE(!IsPresent(finder.lattice[row][column]) || finder.lattice[row][column] == expected)
          << "row " << row << ", column " << column;
    }
  }
}

TEST(LatticeOrientation, StartsAFullGridAtTheCornerNearestToTheHint) {
  struct Case {
    int64_t rows;
    Point2d hint, origin, x;
  };
  const Case cases[] = {
      {4, {kNoHint, kNoHint}, {0, 0}, kRight}, {4, {2, 40}, {0, 30}, -kDown},
      {4, {28, 28}, {30, 30}, -kRight},        {4, {28, 2}, {30, 0}, kDown},
      {4, {15, 15}, {0, 0}, kRight},    // a tie
      {3, {30, 0}, {30, 20}, -kRight},  // an oblong grid cannot start at this corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    CGridFinder finder = Found(c.rows, 4);
    OrientGridLattice(finder, {.hintPixelX = c.hint.x, .hintPixelY = c.hint.y}, kImage, LatticeTurn::None);
    EXPECT_EQ(finder.origin, LatticeCell{});
    EXPECT_EQ(finder.lattice.Rows(), c.rows);
    ExpectFrame(finder, c.origin, c.x);
  }
}

TEST(LatticeOrientation, TurnsAPartialGridToTheHintsAboutItsOrigin) {
  constexpr double kQuarter = std::numbers::pi / 2;
  struct Case {
    Point2d hint;
    double angle;
    Point2d origin, x;
  };
  const Case cases[] = {
      {{kNoHint, kNoHint}, kNoHint, {30, 10}, kRight},
      {{41, 18}, 0.8 * kQuarter, {40, 20}, kDown},
      {{41, 18}, 2.3 * kQuarter, {40, 20}, -kRight},
      {{9, 4}, -kQuarter, {10, 10}, -kDown},  // the nearest point is missing
      {{0, 0}, kQuarter, {0, 0}, kDown},      // the origin has no neighbour along X
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    CGridFinder finder = Found(3, 5);
    finder.lattice[0][1] = kMissingPoint;
    finder.lattice = TurnLattice(finder.lattice, LatticeTurn::TopRightFirst);
    OrientGridLattice(
        finder,
        {.hintPixelX = c.hint.x, .hintPixelY = c.hint.y, .partial = Switch::Enabled, .hintAngle = c.angle},
        kImage, LatticeTurn::None);
    ExpectFrame(finder, c.origin, c.x);
  }
}

// The axes' lengths are taken by hypot. Here the angle lies as near to one axis as to the other, and with
// sqrt(x x + y y) the X axis comes out one ulp shorter and loses the tie.
TEST(LatticeOrientation, GivesTheXAxisAHintAngleThatLiesMidwayBetweenTheAxes) {
  const Point2d x = {96.15235313754404, -20.70153599007639};
  const Point2d y = {29.32542072686333, 114.72529017505452};
  CGridFinder finder = {.lattice = {2, 2}};
  finder.lattice[0][0] = {0, 0};
  finder.lattice[0][1] = x;
  finder.lattice[1][0] = y;
  finder.lattice[1][1] = x + y;
  OrientGridLattice(
      finder, {.hintPixelX = 0, .hintPixelY = 0, .partial = Switch::Enabled, .hintAngle = 0.5542392172003829},
      kImage, LatticeTurn::None);
  EXPECT_EQ(finder.origin, LatticeCell{});
  EXPECT_EQ(finder.lattice[0][1], x);
  EXPECT_EQ(finder.lattice[1][0], y);
}

}  // namespace
}  // namespace qvl::cal::grid
