// The stages of the search one by one. In the whole, a later attempt would hide the failure of an earlier
// one.
#include <gmock/gmock.h>

#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "foundation/bindings/blob_binding.h"
#include "grid/chessboard/centre_index.h"
#include "grid/chessboard/corner_estimates.h"
#include "grid/chessboard/corner_passes.h"
#include "grid/chessboard/corner_pattern.h"
#include "grid/chessboard/corner_refiner.h"
#include "grid/chessboard/corner_task_pool.h"
#include "grid/chessboard/full_grid.h"
#include "grid/chessboard/seed_selection.h"
#include "grid/chessboard/square_lattice.h"
#include "platform/core/application.h"
#include "support/api_test.h"
#include "support/scene_image.h"

namespace qvl::cal::grid {
namespace {

constexpr test::GridLayout kBoard = {.rows = 4, .columns = 6};
// Steps of 30 pixels to the next column and to the next row. The 4 x 6 corners then run from
// (60.3, 50.6) to (210.3, 140.6), which leaves room for a whole further square on each side in the
// 280 x 200 picture.
constexpr CornerAxes kAxes = {{30, 0}, {0, 30}};

// A board seen squarely, whose first corner lies at `origin`. The square before it is dark.
class Picture {
 public:
  // The camera looks at the world's origin and its principal point is set to `origin`, so the
  // world's origin is imaged exactly there. Moving the board in the picture takes no other change.
  explicit Picture(Point2d origin = {60.3, 50.6}, const test::Pattern& pattern = Chessboard(kBoard))
      : origin_(origin),
        id_(Render(test::Scene({.width = 280,
                                .height = 200,
                                .focal = 750,
                                .principalPoint = test::Vec2{origin.x, origin.y},
                                .lookAt = test::Vec3{}}),
                   pattern, {.blur = 0.8})
                .ToBuffer()) {}

  // The info belongs to the buffer behind id_, so a Picture has to stay alive as long as anything
  // built on its image is in use.
  const core::ImageBufferInfo& image() const { return *core::FindBuffer(id_); }
  // Whole numbers give corners and halves give centres of squares: At(1.5, 1.5) is (105.3, 95.6),
  // the middle of a dark square. Negative arguments lead to the rim.
  Point2d At(double row, double column) const { return origin_ + column * kAxes.column + row * kAxes.row; }

  // Points one step apart, from the given row and column on.
  PointTable2D Table(int rows, int columns, double firstRow, double firstColumn) const {
    PointTable2D table(rows, columns);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column)
        table[row][column] = At(firstRow + row, firstColumn + column);
    }
    return table;
  }

 private:
  Point2d origin_;
  test::OwnedId id_;
};

MATCHER_P(IsWithin, tolerance, "") {
  const auto [found, expected] = arg;
  // Equality comes first so that a missing point matches a missing point without relying on the
  // length of their difference.
  return found == expected || Length(found - expected) < tolerance;
}

// Rows are compared before the tables are flattened, because 4 x 6 and 6 x 4 both give 24 points.
// Columns need no check of their own, since Pointwise fails on lists of unequal length. The ASSERT
// leaves this helper but not the test that called it.
void ExpectNear(const PointTable2D& found, const PointTable2D& expected, double tolerance) {
  ASSERT_EQ(found.Rows(), expected.Rows());
  const auto points = [](const PointTable2D& table) {
    return std::vector(table.Elements().begin(), table.Elements().end());
  };
  EXPECT_THAT(points(found), testing::Pointwise(IsWithin(tolerance), points(expected)));
}

TEST(SquareExtractor, PartsSquaresByShavingAndByTheWatershed) {
  ASSERT_TRUE(EnsureBlobBinding());
  const Picture picture;
  CChessboardSquareExtractor extractor(2000);
  for (const Separation separation : {Separation::Shaving, Separation::Watershed}) {
    // The view starts at (10, 5) and the same offset is handed over, so the centres can be
    // compared with At, which counts from the whole picture's origin.
    const SquareList squares =
        extractor.ExtractSquares(picture.image().View({10, 5, 260, 190}), {10, 5},
                                 {.separation = separation, .iterationCount = 3, .describe = true});
    // The 4 x 6 inner corners belong to 5 x 7 = 35 squares. The one before the first corner is
    // dark, so 18 are dark and 17 bright.
    ASSERT_EQ(squares.size(), 18);
    const ChessboardSquare& square = *NearestSquare(squares, picture.At(1.5, 1.5));
    EXPECT_LT(Length(square.centre - picture.At(1.5, 1.5)), 0.7);
    EXPECT_NEAR(square.sizeA, 30, 1.5);
    EXPECT_NEAR(square.sizeB, 40, 3);
    EXPECT_NEAR(static_cast<double>(square.greyLevel.value()), 33, 5);
  }
}

TEST(SeedSelection, TakesATypicalSquareAndThenACentralOne) {
  const SquareList bright = {{.centre = {-90, 0}, .sizeB = 12}, {.centre = {0, 0}, .sizeB = 30}};
  const SquareList dark = {{.centre = {40, 0}, .sizeB = 28},
                           {.centre = {80, 0}, .sizeB = 32},
                           {.centre = {160, 0}, .sizeB = 30, .angle = 45}};
  // The sizes are 12, 28, 30, 30 and 32, with 30 in the middle. Two squares have it, but the one
  // at x = 160 is turned against all the others, which leaves the one at 0.
  EXPECT_EQ(SelectSeedSquare(bright, dark, SeedChoice::MostTypical).value().centre.x, 0);
  // The mean of the five x is 38 and their median is 40, so by either measure the square at 40 is
  // the central one.
  EXPECT_EQ(SelectSeedSquare(bright, dark, SeedChoice::MostCentral).value().centre.x, 40);
  EXPECT_FALSE(SelectSeedSquare({}, {}, SeedChoice::MostCentral));
}

// However many candidates there are, each one counts.
TEST(SeedSelection, WeighsEveryCandidate) {
  // Sorted, the sizes are 300 times 20 and then 300 times 30. The expected x of 1 is the first
  // square of size 30, which goes with the upper of the two middle entries; the lower one would
  // give x = 0.
  SquareList dark;
  for (int i = 0; i < 600; ++i)
    dark.push_back({.centre = {static_cast<double>(i), 0}, .sizeB = i % 2 == 0 ? 20.0 : 30.0});
  EXPECT_EQ(SelectSeedSquare({}, dark, SeedChoice::MostTypical).value().centre.x, 1);
}

TEST(SquareLattice, GrowsOverAllInnerSquaresFromAnyOfThem) {
  ASSERT_TRUE(EnsureBlobBinding());
  const Picture picture;
  CChessboardSquareExtractor extractor(2000);
  NeighbourSearch search(picture.image(), extractor);
  NeighbourSearchCrew searches(picture.image(), search, extractor.areaLimit());
  // One start is bright and the other dark, yet both have to lead to the same table with a dark
  // first cell.
  for (const auto& [column, polarity] : {std::pair(2.5, Polarity::Bright), {1.5, Polarity::Dark}}) {
    const SquareCentreTable squares =
        GrowSquareLattice(searches,
                          {.centre = picture.At(1.5, column), .polarity = polarity, .sizeA = 30, .sizeB = 42})
            .BuildSquareCentreTable();
    EXPECT_EQ(squares.originPolarity, Polarity::Dark);
    // The elements run row by row, so 0, 4, 10 and 14 are the corner squares of the 3 x 5. Such a
    // square may be missing, but one that was found still has to lie within a pixel of its place.
    PointTable2D expected = picture.Table(3, 5, 0.5, 0.5);
    // In the board's corners two bright neighbours join round the outside, so these squares cannot be
    // verified.
    for (const int i : {0, 4, 10, 14})
      expected.Elements()[i] =
          IsPresent(squares.centres.Elements()[i]) ? expected.Elements()[i] : kMissingPoint;
    ExpectNear(squares.centres, expected, 1);
  }
}

TEST(CentreIndex, GivesTheFirstOfTheNearestCentresWithinTheRadius) {
  CentreIndex index;
  for (const Point2d centre : {Point2d{36, 0}, {28, 0}, {32, 70}, {100, 100}})
    index.Add(centre);
  struct Case {
    Point2d point;
    double radius;
    std::optional<size_t> nearest;
  };
  // (32, 0) lies 4 from each of the first two centres: radius 5 gives the one added first, and
  // radius 4 gives none, so the radius itself is excluded. (33, 60) is about 10 from the third
  // centre. A radius of 500 takes in all four, and the nearest still wins.
  for (const Case& c :
       {Case{{32, 0}, 5, 0}, {{32, 0}, 4, std::nullopt}, {{33, 60}, 20, 2}, {{90, 90}, 500, 3}})
    EXPECT_EQ(index.Nearest(c.point, c.radius), c.nearest) << c.point.x << ", " << c.point.y;
}

// Squares of side 10, each added with the neighbours that were found around it.
TEST(SquareLattice, TakesEachSquareAtTheCellThatItsLinksGiveIt) {
  const auto square = [](double x, double y) {
    return ChessboardSquare{.centre = {x, y}, .sizeA = 10, .sizeB = 14};
  };
  struct Case {
    const char* name;
    // The order counts, since a later square can take over a link that an earlier one holds.
    std::vector<std::pair<ChessboardSquare, SquareList>> added;
    std::vector<Point2d> expected;  // row by row
  };
  // In the second case (1, 0) lies a tenth of a side from the square that names it, so it must not
  // take up a link. (0, 10) is named as a neighbour but not added itself, so the table gets no
  // second row.
  const Case cases[] = {
      {"a cell claimed twice goes to the square that took over the link",
       {{square(0, 0), {square(10, 0)}},
        {square(10, 0), {square(0, 0)}},
        {square(10, 10), {square(10, 0)}},
        {square(0, 10), {square(10, 10), square(0, 0)}},
        {square(11, 1), {square(0, 0)}}},
       {{0, 0}, {11, 1}, {0, 10}, {10, 10}}},
      {"a neighbour found where the square itself lies is no link",
       {{square(0, 0), {square(1, 0), square(0, 10)}}, {square(10, 0), {square(0, 0)}}},
       {{0, 0}, {10, 0}}},
  };
  for (const Case& c : cases) {
    SquareLattice lattice;
    for (const auto& [added, neighbours] : c.added)
      lattice.AddSquareToLattice(added, neighbours);
    const PointTable2D centres = lattice.BuildSquareCentreTable().centres;
    EXPECT_THAT(std::vector(centres.Elements().begin(), centres.Elements().end()),
                testing::ElementsAreArray(c.expected))
        << c.name;
  }
}

// The squares of the case "a cell claimed twice" above: (10, 0) and (11, 1) both claim the second cell of the
// first row, (10, 0) placed first and (11, 1) on the first square's right link.
TEST(SquareLattice, WalksEachRowOfAWindowFromTheFirstSquarePlacedAtItsFirstCell) {
  const auto square = [](double x, double y) {
    return ChessboardSquare{.centre = {x, y}, .sizeA = 10, .sizeB = 14};
  };
  SquareLattice lattice;
  lattice.AddSquareToLattice(square(0, 0), {square(10, 0)});
  lattice.AddSquareToLattice(square(10, 0), {square(0, 0)});
  lattice.AddSquareToLattice(square(10, 10), {square(10, 0)});
  lattice.AddSquareToLattice(square(0, 10), {square(10, 10), square(0, 0)});
  lattice.AddSquareToLattice(square(11, 1), {square(0, 0)});
  // The windows below are told apart by which of the two rivals they take, so it is first made
  // sure that the whole table holds (11, 1).
  ASSERT_EQ(lattice.BuildSquareCentreTable().centres[0][1], (Point2d{11, 1}));

  struct Case {
    const char* name;
    GridPlacement window;
    std::vector<Point2d> expected;  // row by row
  };
  // All windows are walked on one lattice, so a walk must not change what the next one reads.
  // Starting in column 0, the walk leaves (0, 0) by its right link and meets (11, 1). Starting in
  // column 1, it follows no link to get there and finds (10, 0).
  const Case cases[] = {
      {"a row that reaches the cell along a link takes the linked square",
       {.size = {2, 2}},
       {{0, 0}, {11, 1}, {0, 10}, {10, 10}}},
      {"a row that starts at the cell takes the square placed first",
       {.firstColumn = 1, .size = {2, 1}},
       {{10, 0}, {10, 10}}},
      {"a window of one row", {.firstRow = 1, .size = {1, 2}}, {{0, 10}, {10, 10}}},
  };
  for (const Case& c : cases) {
    const SquareCentreTable window = lattice.WalkWindow(c.window);
    EXPECT_THAT(std::vector(window.centres.Elements().begin(), window.centres.Elements().end()),
                testing::ElementsAreArray(c.expected))
        << c.name;
  }
}

// Each square linked to those of its neighbours that are there.
SquareCentreTable Linked(const PointTable2D& centres) {
  SquareCentreTable squares = {centres, Polarity::Dark, {centres.Rows(), centres.Columns()}};
  for (int64_t row = 0; row < centres.Rows(); ++row) {
    for (int64_t column = 0; column < centres.Columns(); ++column) {
      // The place in this list is the index of the side in `links`: 0 is up, 1 right, 2 down and 3
      // left. Tests that cut single links rely on it.
      const std::pair<int64_t, int64_t> steps[] = {
          {-1, 0}, {0, 1}, {1, 0}, {0, -1}};  // up, right, down, left
      for (size_t side = 0; side < std::size(steps); ++side) {
        const auto [down, right] = steps[side];
        // At the edges the step leads outside the table, to row -1 for instance. IsPresent is
        // asked first, and the centre is read after it has agreed.
        squares.links[row][column][side] =
            IsPresent(centres, row, column) && IsPresent(centres, row + down, column + right)
                ? centres[row + down][column + right]
                : kMissingPoint;
      }
    }
  }
  return squares;
}

TEST(GridPlacement, ExtrapolatesAFewSquaresButNotMany) {
  const Picture picture;
  const PointTable2D all = picture.Table(3, 5, 0.5, 0.5);
  PointTable2D centres = all;
  // Three gaps among 15 squares: two at ends of rows and one in the middle. The squares lie on an
  // exact lattice, so filling the gaps along straight lines gives the corners back to within
  // rounding.
  centres[0][0] = centres[2][4] = centres[1][2] = kMissingPoint;
  const GridPlacement whole = {.size = {3, 5}};
  ExpectNear(CornersFromSquareCentres(CollectGridSquareCentres(Linked(centres), whole).value()),
             picture.Table(4, 6, 0, 0), 1e-9);

  // Only a linked pair continues a row or a column. Without them, the two gaps at the ends are one too many.
  SquareCentreTable unlinked = Linked(centres);
  // Each link cut belongs to a cell beside a gap and points away from it: right from (0, 1), left
  // from (2, 3) and up from (1, 4). The first two would continue rows to (0, 0) and (2, 4), the
  // third column 4 to (2, 4).
  unlinked.links[0][1][1] = unlinked.links[2][3][3] = unlinked.links[1][4][0] = kMissingPoint;
  EXPECT_FALSE(CollectGridSquareCentres(unlinked, whole));

  // With these, five of the 15 squares are missing, three of them side by side in the first row.
  centres[0][1] = centres[0][2] = kMissingPoint;
  EXPECT_FALSE(CollectGridSquareCentres(Linked(centres), whole));
}

// The full grid of a table of unlinked squares, each window cut from it.
std::optional<PointTable2D> FullGridOf(const Picture& picture, const SquareCentreTable& squares,
                                       GridSize size) {
  return FullGridFromSquares(
      picture.image(), squares,
      [&squares](const GridPlacement& window) {
        return SquareCentreTable{CopyWindow(squares.centres, window), squares.originPolarity};
      },
      size);
}

TEST(FullGrid, TakesThePlacementWhoseCornersAreRealAndTurnsItUpright) {
  const Picture picture;
  // All 35 squares with those of the rim. A grid of 4 x 6 corners takes 3 x 5 squares, which fit
  // in here at 3 x 3 = 9 places, but just the one that starts at the second row and column has
  // real corners throughout.
  const SquareCentreTable withRim = {picture.Table(5, 7, -0.5, -0.5), Polarity::Dark};
  ExpectNear(FullGridOf(picture, withRim, {4, 6}).value(), picture.Table(4, 6, 0, 0), 0.05);

  const PointTable2D turned = FullGridOf(picture, withRim, {6, 4}).value();
  ASSERT_EQ(turned.Rows(), 6);
  // The first row runs up the picture's first column, from (3, 0) to (0, 0). That is a quarter
  // turn; a plain swap of rows and columns would start at (0, 0) and mirror the grid.
  EXPECT_LT(Length(turned[0][0] - picture.At(3, 0)), 0.05);
  EXPECT_LT(Length(turned[0][3] - picture.At(0, 0)), 0.05);

  // 4 x 5 squares would fit into the table, but the board has four rows of inner corners, so a
  // fifth would lie on the rim.
  EXPECT_FALSE(FullGridOf(picture, withRim, {5, 6}));
  // 3 x 4 squares are one column short of the 3 x 5 needed.
  EXPECT_FALSE(FullGridOf(picture, {picture.Table(3, 4, 0.5, 1.5), Polarity::Bright}, {4, 6}));
}

TEST(CornerRefiner, ConvergesEvenBesideTheBorder) {
  // The last two corners lie between 4 and 5 pixels from the border. The search starts 1.1 pixels
  // off, for the third at x = 275.3, less than 4 pixels before the last column.
  for (const Point2d corner : {Point2d{60.3, 50.6}, {4.4, 50}, {274.6, 194.7}}) {
    const Picture picture(corner);
    const CornerRefinementResult result =
        CornerRefiner(picture.image()).RefineCorner(corner + Point2d{0.7, -0.9}, kAxes);
    EXPECT_EQ(result.status, RefinementStatus::Converged);
    EXPECT_LT(Length(result.position - corner), 0.1) << corner.x;
  }
}

TEST(CornerRefiner, SaysWhyItFails) {
  const Picture picture;
  CornerRefiner refiner(picture.image());
  EXPECT_EQ(refiner.RefineCorner({3.4, 50}, kAxes).status, RefinementStatus::NearBorder);
  EXPECT_EQ(refiner.RefineCorner(kMissingPoint, kAxes).status, RefinementStatus::NearBorder);
  // The second axis is 0.05 pixels long, so it spans no usable area with the first.
  EXPECT_EQ(refiner.RefineCorner(picture.At(1, 1), {{10, 0}, {0, 0.05}}).status,
            RefinementStatus::DegenerateAxes);
  // The middle of a square has no edges nearby from which a corner could be solved.
  EXPECT_EQ(refiner.RefineCorner(picture.At(1.5, 1.5), kAxes).status, RefinementStatus::Singular);
  // Halfway between two corners there is a single straight edge, which leaves the position along
  // it open.
  EXPECT_FALSE(IsPresent(refiner.RefineCorner(picture.At(1, 1.5), kAxes).position));
}

TEST(CornerPattern, TellsACornerFromTheOtherColouringAndFromTheRim) {
  const Picture picture;
  const auto at = [&](double row, double column) {
    return CornerPattern::Sample(picture.image(), picture.At(row, column), kAxes).value();
  };
  EXPECT_NEAR(at(1, 1).Score(Polarity::Dark), 0.9, 0.02);  // the cube root of 95 / 127
  EXPECT_NEAR(at(1, 2).Score(Polarity::Dark), -0.9, 0.02);
  // On the rim the squares lie on one side and plain paper on the other, so the score is about
  // half that of a corner.
  EXPECT_NEAR(at(-1, 1).Score(Polarity::Dark), 0.45, 0.02);
  EXPECT_TRUE(at(1, 1).IsCorner(Polarity::Dark));
  EXPECT_FALSE(at(1, 2).IsCorner(Polarity::Dark));
  EXPECT_FALSE(at(-1, 1).IsCorner(Polarity::Dark));
  // Steps of 3 pixels are too short to be sampled, so there is no pattern at all instead of a low
  // score.
  EXPECT_FALSE(CornerPattern::Sample(picture.image(), picture.At(1, 1), {{3, 0}, {0, 3}}));
}

TEST(CornerLattice, GrowsAsFarAsItsMarginAndTheBoardAllow) {
  const Picture picture;
  // The passes work on the lattice in place, so the corners have to be gathered after them.
  const auto grow = [&](int size, int64_t margin) {
    CornerLattice lattice =
        BuildCornerLattice(picture.image(), {picture.Table(size, size, 0.5, 0.5), Polarity::Dark}, margin);
    RunCornerPasses(lattice);
    return GatherConfirmedCorners(lattice);
  };
  EXPECT_EQ(grow(1, 1).corners.Rows(), 0);
  EXPECT_TRUE(grow(3, 1).reachesEdge);
  // 3 x 3 squares start with 4 x 4 corners and the margin allows one more column, the fifth of
  // six. With a margin of 4 the board ends before the lattice does, so the edge is not reached.
  ExpectNear(grow(3, 1).corners, picture.Table(4, 5, 0, 0), 0.05);
  EXPECT_FALSE(grow(3, 4).reachesEdge);
  ExpectNear(grow(3, 4).corners, picture.Table(4, 6, 0, 0), 0.05);
}

// Where more than one thread is worth having, the pool takes one for each node, as far as the limit allows.
// It spreads its work also for a caller that may not, as the record road's is, and then puts that back.
TEST(CornerTaskPool, TakesAThreadForEveryNodeThatItMay) {
  struct Case {
    int64_t side;
    bool callerSpreads;
    int64_t threads;
  };
  // 13 x 13 = 169 nodes are worth the 8 threads of the limit, 7 x 7 = 49 are not worth a second
  // one.
  const Case cases[] = {{13, true, 8}, {7, true, 1}, {13, false, 8}};
  const Picture picture;
  QvlSetThreadLimit(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    core::SetMultiProcessingEnabled(c.callerSpreads);
    CornerLattice lattice = {
        .image = picture.image(), .originPolarity = Polarity::Dark, .nodes = {c.side, c.side}};
    std::vector<LatticeKey> keys;
    for (int64_t i = 0; i < c.side * c.side; ++i)
      keys.push_back({i % c.side, i / c.side});
    {
      // The pool lives in a scope of its own because its end puts the caller's setting back, which
      // is checked after the scope.
      CornerTaskPool pool(lattice);
      EXPECT_TRUE(core::IsMultiProcessingEnabled());
      std::mutex lock;
      // Each thread works with its own refiner, so the number of different refiners is the number
      // of threads that had work. The set is shared between them, hence the lock.
      std::set<const CornerRefiner*> used;
      const auto& results =
          pool.RunCornerTasks(keys, CornerSpread::AcrossThreads, [&](CornerRefiner& refiner, LatticeKey key) {
            const std::scoped_lock locked(lock);
            used.insert(&refiner);
            return std::optional<double>(key.row * 100 + key.column);
          });
      EXPECT_EQ(pool.threadCount(), c.threads);
      EXPECT_EQ(std::ssize(used), c.threads);
      ASSERT_EQ(results.size(), keys.size());
      // Results stand in the order of the keys, whichever thread finishes first. Row times 100
      // plus column differs for each key, so a mix-up would show.
      for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(results[i], keys[i].row * 100 + keys[i].column);

      used.clear();
      // Even a pool of 8 threads has to stay with one refiner here, so the set needs no lock.
      pool.RunCornerTasks(keys, CornerSpread::OnThisThread, [&](CornerRefiner& refiner, LatticeKey) {
        used.insert(&refiner);
        return std::optional<Point2d>();
      });
      EXPECT_EQ(used.size(), 1);
    }
    EXPECT_EQ(core::IsMultiProcessingEnabled(), c.callerSpreads);
  }
  // Both settings outlast the test, so they are put back for those that follow.
  core::SetMultiProcessingEnabled(true);
  QvlSetThreadLimit(0);
}

}  // namespace
}  // namespace qvl::cal::grid
