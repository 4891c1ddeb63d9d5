// The steps of the dot locator, each on its own: in the whole, a later one would make up for a fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "grid/dots/blob_selection.h"
#include "grid/dots/lattice_evidence.h"
#include "grid/dots/lattice_geometry.h"
#include "grid/dots/lattice_growth.h"
#include "grid/dots/lattice_ordering.h"
#include "grid/dots/threshold_search.h"
#include "platform/core/buffer_copy.h"
#include "platform/image/threshold.h"
#include "support/scene_image.h"

namespace qvl::cal::grid {
namespace {

using blob::Foreground;
using core::SampleType;

// Builds dots straight from the scene's projection, with no picture involved, so tests that use
// only these depend on geometry alone. Spread and area are the same for each dot, which leaves the
// centre as the only difference. The dots keep the order of the grid's points, row by row, and the
// tests below index them on that footing.
std::vector<GridDot> DotsOf(const test::Scene& scene) {
  std::vector<GridDot> dots;
  for (const test::Vec3 world : scene.grid().Points()) {
    const test::Vec2 pixel = scene.Project(world);
    dots.push_back({.centre = {pixel.x, pixel.y}, .spread = {12, 0, 12}, .area = 150});
  }
  return dots;
}

TEST(ThresholdSearch, GoesOutwardsFromTheAutomaticThreshold) {
  // With every level once, the automatic threshold is 127, and the count of clear pixels tells the level.
  const auto image = CBufferIdHolder::Allocate(256, 1, SampleType::UInt8);
  const auto binary = CBufferIdHolder::Allocate(256, 1, SampleType::Binary);
  std::iota(image->Row<uint8_t>(0), image->Row<uint8_t>(0) + 256, 0);
  // Runs one search until it returns nothing, noting the level and the foreground of each step.
  // The steps share one binary buffer, so it has to be read before the next call overwrites it.
  const auto walk = [&](bool plainMode, DotPolarity polarity) {
    std::pair<std::vector<int64_t>, std::string> steps;
    CBlobThresholdSearch search(*image, {2, 2, plainMode, polarity});
    while (const auto foreground = search.NextBinarisation(*binary)) {
      // The pixels hold 0 to 255 once each, so a threshold of t leaves t + 1 of them clear: 128
      // clear pixels mean level 127.
      steps.first.push_back(std::count(binary->Row<uint8_t>(0), binary->Row<uint8_t>(0) + 256, 0) - 1);
      steps.second += *foreground == Foreground::Zero ? '0' : '1';
    }
    return steps;
  };
  // Steps of 32 go alternately above and below 127. The last one upwards gives 255, while its
  // partner, 127 - 128 = -1, is not offered.
  EXPECT_THAT(walk(true, DotPolarity::Dark).first, testing::ElementsAre(127, 159, 95, 191, 63, 223, 31, 255));
  // Outside plain mode there are nine steps instead of eight, and the first has the opposite
  // foreground.
  EXPECT_EQ(walk(false, DotPolarity::Dark).second, "100000000");
  EXPECT_EQ(walk(false, DotPolarity::Bright).second, "011111111");
  // Below 0 there is no level, yet the binarisation at 255 is offered once more for the other kind of dot.
  EXPECT_EQ(walk(false, DotPolarity::Automatic).second, "1010011001100110010");

  // An image of a single value has nothing to separate, so the first call must already return
  // nothing.
  core::FillBuffer(*image, 9);
  EXPECT_EQ(walk(false, DotPolarity::Automatic).second, "");
}

TEST(BlobSelection, DropsWhatDiffersFromTheDots) {
  const test::Scene scene({.width = 400, .height = 300, .focal = 600, .grid = {4, 5}});
  const test::Pattern dots = DotGrid(scene.grid(), 5);
  const auto withStray = [&](const test::Pattern& stray) {
    // Patterns multiply as brightness, so a stray adds ink and leaves the dots as dark as they
    // were.
    return CBufferIdHolder(Render(scene, [&](test::Vec2 p) { return dots(p) * stray(p); }).ToBuffer());
  };
  struct Case {
    const char* stray;
    test::Pattern pattern;
    bool showsInBinary;
  };
  const Case cases[] = {
      {"large",
       [](test::Vec2 p) {
         return Distance(p, test::Vec2{-25, 30}) > 9;
       },
       true},
      {"long", [](test::Vec2 p) { return std::abs(p.x - 40) > 20 || std::abs(p.y + 15) > 1; }, true},
      {"far off",
       [](test::Vec2 p) {
         // It has the size of a dot, so only its position gives it away.
         return Distance(p, test::Vec2{180, 20}) > 5;
       },
       true},
      {"pale",
       [](test::Vec2 p) {
         // It is nearly as large as a dot and still counts as ink after thresholding, so only the
         // grey levels can tell it apart.
         return Distance(p, test::Vec2{10, 10}) > 5.1 ? 1 : 0.3;
       },
       false},
  };
  const auto binary = CBufferIdHolder::Allocate(400, 300, SampleType::Binary);
  for (const Case& c : cases) {
    const CBufferIdHolder grey = withStray(c.pattern);
    const auto binarise = [&] {
      image::Threshold(*grey, *binary, image::Condition::Greater, 125);
      binary->Row<uint8_t>(3)[3] = binary->Row<uint8_t>(3)[4] = 0;  // too small to be a dot
    };
    binarise();
    BlobAnalysis blobs(Foreground::Zero);
    ASSERT_TRUE(SelectGridBlobs(*binary, *grey, Foreground::Zero, 20, blobs)) << c.stray;
    EXPECT_TRUE(OrderBlobCentresAsGrid(DescribeDots(blobs), 4, 5)) << c.stray;
    // Before its first grey-level step, the selection redraws the image with the blobs that it has left.
    EXPECT_EQ(binary->Row<uint8_t>(3)[3], 1) << c.stray;
    // Blobs are found afresh in the redrawn image, and each centre that was selected must be among
    // them exactly.
    BlobAnalysis left(Foreground::Zero);
    FindBlobs(*binary, left);
    for (const Point2d centre : blobs.Centres())
      EXPECT_THAT(left.Centres(), testing::Contains(centre)) << c.stray;

    // The selection has redrawn the binary image, so it is made anew, with the stray and the speck
    // back in it.
    binarise();
    const uint64_t writes = core::WriteCount(*binary);
    // This coarser step lets through the 20 dots and one stray, except that the long bar is
    // dropped already. The two-pixel speck is in neither count.
    EXPECT_EQ(SelectPossibleDots(*binary, 20, blobs).size(), c.stray == std::string("long") ? 20U : 21U)
        << c.stray;
    // This reads as an implication: for the pale stray the binary-only selection is not even
    // called.
    EXPECT_TRUE(!c.showsInBinary || SelectGridBlobsBinaryOnly(*binary, 20, blobs)) << c.stray;
    EXPECT_EQ(core::WriteCount(*binary), writes) << c.stray << ": the binary-only selection draws nothing";
  }
}

TEST(LatticeOrder, IsTheSameByTriangulationAndByGrowth) {
  for (const auto& [rows, columns] : {std::pair{2, 2}, {2, 5}, {6, 2}, {3, 5}, {5, 5}, {6, 6}, {7, 4}}) {
    for (double roll = 0; roll < 360; roll += 37) {
      SCOPED_TRACE(testing::Message() << rows << " x " << columns << " at " << roll);
      const std::vector<GridDot> dots = DotsOf(
          test::Scene({.distortion = 0.1, .tiltDegrees = 15, .rollDegrees = roll, .grid = {rows, columns}}));
      const auto peeled = OrderBlobCentresAsGrid(dots, rows, columns);
      // The predicate accepts whatever lattice it is given, so growth gets no help from a picture.
      const auto grown = GrowDotLattice(dots, rows, columns, [](const DotLattice&) { return true; });
      ASSERT_TRUE(peeled && grown);
      // Equality asks for the same dot in each cell, so the starting corner and the direction of
      // the rows must agree too.
      EXPECT_TRUE(CentresOf(*peeled) == CentresOf(*grown));
      EXPECT_TRUE(HasGridShape(CentresOf(*peeled)));
      // Only the unrolled view fixes which dot comes first; at other angles the two methods just
      // have to agree.
      EXPECT_TRUE(roll != 0 || (*peeled)[0][0].centre == dots[0].centre);
    }
  }
}

TEST(LatticeEvidence, TellsTheWholeGridFromEverySecondOrThirdLine) {
  const test::Scene scene({.width = 300, .height = 300, .focal = 700, .rollDegrees = 10, .grid = {7, 7}});
  const CBufferIdHolder grey(Render(scene, DotGrid(scene.grid(), 5), {.blur = 1, .noise = 2}).ToBuffer());
  const std::vector<GridDot> dots = DotsOf(scene);
  for (const auto& [rowStride, columnStride] : {std::pair{1, 1}, {1, 2}, {2, 2}, {3, 1}, {3, 3}}) {
    DotLattice lattice(6 / rowStride + 1, 6 / columnStride + 1);
    for (int64_t row = 0; row < lattice.Rows(); ++row) {
      for (int64_t column = 0; column < lattice.Columns(); ++column)
        lattice[row][column] = dots[7 * rowStride * row + columnStride * column];
    }
    EXPECT_EQ(ShowsWholeGrid(*grey, lattice, DotPolarity::Automatic), rowStride * columnStride == 1)
        << rowStride << ", " << columnStride;
  }
}

TEST(LatticeGeometry, NoticesAWrongOrder) {
  const auto dots =
      DotsOf(test::Scene({.distortion = 0.3, .distance = 300, .tiltDegrees = 45, .grid = {6, 7}}));
  PointTable2D lattice(6, 7);
  std::ranges::copy(CentresOf(dots), lattice.Elements().begin());
  // The true order has to pass despite strong tilt and distortion, or the refusals below would
  // prove nothing.
  ASSERT_TRUE(HasGridShape(lattice));

  // Each swap starts from a fresh copy. With 7 columns, i = 6 exchanges the end of the first row
  // with the start of the second; pairs within a row are direct neighbours.
  for (size_t i = 0; i + 1 < dots.size(); ++i) {
    PointTable2D changed = lattice;
    std::swap(changed.Elements()[i], changed.Elements()[i + 1]);
    EXPECT_FALSE(HasGridShape(changed)) << i;
  }
}

}  // namespace
}  // namespace qvl::cal::grid
