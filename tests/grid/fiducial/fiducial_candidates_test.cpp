/*
 * Checks which gaps in a lattice of found points are proposed as places for a fiducial, and in
 * what order. Small pictures are turned into lattices, passed to ListFiducialCandidates, and its
 * answer is reduced to plain blocks that are compared in sequence.
 */
#include "grid/fiducial/fiducial_candidates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qvl::cal::grid {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Block = std::array<int64_t, 4>;  // column, row, width, height

// A dot is a missing point.
std::vector<Block> Candidates(const std::vector<std::string>& picture) {
  // The first row sets the width, so a picture needs at least one row and rows of equal length.
  // Present points all share one position, as only their presence is varied.
  PointTable2D lattice(std::ssize(picture), std::ssize(picture[0]));
  for (int64_t row = 0; row < lattice.Rows(); ++row) {
    for (int64_t column = 0; column < lattice.Columns(); ++column)
      lattice[row][column] = picture[row][column] == '.' ? kMissingPoint : Point2d{};
  }
  std::vector<Block> blocks;
  for (const FiducialCandidate& block : ListFiducialCandidates(lattice))
    blocks.push_back({block.firstColumn, block.firstRow, block.width, block.height});
  return blocks;
}

TEST(FiducialCandidates, NeedFourCornersAroundMissingPoints) {
  // Sizes count steps between corners, so three points across make a width of 2.
  EXPECT_THAT(Candidates({"o.o", "...", "o.o"}), ElementsAre(Block{0, 0, 2, 2}));
  EXPECT_THAT(Candidates({"o..o", "....", "o..o"}), ElementsAre(Block{0, 0, 3, 2}));
  EXPECT_THAT(Candidates({"o.o", "...", "...", "o.o"}), ElementsAre(Block{0, 0, 2, 3}));
  EXPECT_THAT(Candidates({"o..o", "....", "....", "o..o"}), ElementsAre(Block{0, 0, 3, 3}));

  // Refused in turn: a missing corner, a point left inside, and a gap on the border with no row
  // above it.
  EXPECT_THAT(Candidates({"ooo", "o.o", "oo."}), IsEmpty());
  EXPECT_THAT(Candidates({"o..o", "....", "..o.", "o..o"}), IsEmpty());
  EXPECT_THAT(Candidates({"o.o", "ooo"}), IsEmpty());
}

TEST(FiducialCandidates, ComeSmallAndCentralFirst) {
  // Size and distance are weighed together. The middle column is 7: the first three blocks lie 1,
  // 2 and 3 columns from it, the wider one 1.5, yet it comes after them, and the small block 6
  // columns away comes last.
  EXPECT_THAT(Candidates({"ooooooooooooooo",  //
                          "o.ooo..ooo.oooo",  //
                          "ooooooooooooooo"}),
              ElementsAre(Block{5, 0, 2, 2}, Block{4, 0, 2, 2}, Block{9, 0, 2, 2}, Block{4, 0, 3, 2},
                          Block{0, 0, 2, 2}));
}

}  // namespace
}  // namespace qvl::cal::grid
