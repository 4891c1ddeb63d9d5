/*
 * Checks blob analysis on small painted images against answers found another way: a flood fill,
 * the geometry of an ellipse, or pictures drawn by hand. Paint turns a function or rows of '#' and
 * '.' into a buffer, and Show turns a buffer back into such rows for comparison. A BlobAnalysis
 * keeps its results between calls, so the order of Calculate, Exclude, Fill and Draw matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/bindings/blob_analysis.h"
#include "foundation/bindings/blob_binding.h"
#include "foundation/id_holder.h"
#include "platform/core/buffer_copy.h"
#include "support/scene.h"

namespace qvl::cal {
namespace {

using blob::Condition;
using blob::Feature;
using blob::Foreground;
using testing::ElementsAre;
using Picture = std::vector<std::string>;

// Pixels are written as single bytes, so `type` must be one that stores a byte per sample.
CBufferIdHolder Paint(int width, int height, const std::function<int(int x, int y)>& pixel,
                      core::SampleType type = core::SampleType::Binary) {
  auto image = CBufferIdHolder::Allocate(width, height, type);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image->Row<uint8_t>(y)[x] = static_cast<uint8_t>(pixel(x, y));
  }
  return image;
}

// The width comes from the first row, so there must be at least one row and all must be equally
// long.
CBufferIdHolder Paint(const Picture& picture) {
  return Paint(static_cast<int>(picture[0].size()), static_cast<int>(picture.size()),
               [&](int x, int y) { return picture[y][x] == '#'; });
}

Picture Show(const core::ImageBufferInfo& image) {
  Picture picture(image.height);
  for (int y = 0; y < image.height; ++y) {
    // Values above 1 show as '?', which exposes a binary image holding something other than 0 or
    // 1.
    for (int x = 0; x < image.width; ++x)
      picture[y] += ".#?"[std::min<int>(image.Row<uint8_t>(y)[x], 2)];
  }
  return picture;
}

// The areas of the 8-connected components of `ink`, in raster order.
std::vector<double> FloodedAreas(Picture picture, char ink) {
  // At x = 0 the step to the left wraps to the largest size_t, and the bounds test rejects it like
  // any other position outside.
  const std::function<int(size_t, size_t)> flood = [&](size_t x, size_t y) {
    if (y >= picture.size() || x >= picture[y].size() || picture[y][x] != ink)
      return 0;
    // Clearing the pixel before visiting its neighbours ends the recursion. It also makes the
    // middle step, i = 4, which returns to this pixel, add nothing. `picture` is a copy, so the
    // caller's stays whole.
    picture[y][x] = ' ';
    int area = 1;
    for (size_t i = 0; i < 9; ++i)
      area += flood(x + i % 3 - 1, y + i / 3 - 1);
    return area;
  };
  std::vector<double> areas;
  for (size_t y = 0; y < picture.size(); ++y) {
    for (size_t x = 0; x < picture[y].size(); ++x) {
      if (const int area = flood(x, y))
        areas.push_back(area);
    }
  }
  return areas;
}

TEST(Blobs, AreTheComponentsThatAFloodFillFinds) {
  test::RandomSource random(7);
  // The widths lie on and around multiples of 64, where runs of pixels end at or cross a word
  // boundary.
  for (const int width : {1, 63, 64, 65, 128, 150}) {
    for (const double density : {0.1, 0.4, 0.6, 1.0}) {
      const auto image = Paint(width, 23, [&](int, int) { return random.Uniform(0, 1) <= density; });
      for (const auto& [foreground, ink] : {std::pair{Foreground::NonZero, '#'}, {Foreground::Zero, '.'}}) {
        BlobAnalysis blobs(foreground);
        blobs.Calculate(*image, {Feature::Roughness});
        // Comparing the lists directly also fixes the order: blobs are numbered by their first
        // pixel in raster order.
        ASSERT_EQ(blobs.Values(Feature::Area), FloodedAreas(Show(*image), ink)) << width << " " << density;
        EXPECT_THAT(blobs.Values(Feature::Roughness), testing::Each(testing::Gt(0.9)));

        const auto copy = CBufferIdHolder::Allocate(width, 23, core::SampleType::Binary);
        // Drawing must set the background as well as the blobs, since the whole copy has to match
        // the image for either foreground.
        blobs.Draw(*copy, foreground);
        EXPECT_EQ(Show(*copy), Show(*image));
      }
    }
  }
}

TEST(Blobs, HaveTheMeasuresOfTheirShapeAtAnyAngle) {
  for (const double degrees : {0, 20, 45, 90, 150}) {
    SCOPED_TRACE(degrees);
    // The sine is negated because y grows downwards in the image while angles count anticlockwise.
    const Point2d axis = {std::cos(degrees * std::numbers::pi / 180),
                          -std::sin(degrees * std::numbers::pi / 180)};
    const auto ellipse = Paint(140, 140, [&](int x, int y) {
      const Point2d p = {x - 70.3, y - 68.6};
      // A pixel is inside when its offsets along and across the axis, divided by the half-lengths
      // 60 and 20, have a hypotenuse of at most 1.
      return std::hypot(Dot(p, axis) / 60, Cross(axis, p) / 20) <= 1;
    });
    // Grey equals the column number, so the mean grey must equal the centre's x, 70.3.
    const auto grey = Paint(
        140, 140, [](int x, int) { return x; }, core::SampleType::UInt8);
    BlobAnalysis blobs;
    blobs.Calculate(*ellipse, {Feature::Roughness, Feature::MeanGrey}, &*grey);

    EXPECT_LT(Length(blobs.Centres().at(0) - Point2d{70.3, 68.6}), 0.1);
    EXPECT_NEAR(blobs.Value(1, Feature::MeanGrey), 70.3, 0.1);
    // An ellipse with half-axes 60 and 20 has a perimeter of about 267.3 and an area of 1200 pi.
    // Perimeter squared over 4 pi times the area gives the 1.508 below.
    EXPECT_NEAR(blobs.Value(1, Feature::Perimeter), 267.3, 4);
    EXPECT_NEAR(blobs.Value(1, Feature::Compactness), 1.508, 0.04);
    EXPECT_NEAR(blobs.Value(1, Feature::Roughness), 1, 0.02);
    EXPECT_NEAR(blobs.Value(1, Feature::MinimumDiameter), 40, 1);
    EXPECT_NEAR(blobs.Value(1, Feature::MaximumDiameter), 120, 1);
    // An axis has no direction, so angles are compared modulo 180: 179 against 0 differs by -1.
    EXPECT_NEAR(std::remainder(blobs.Value(1, Feature::MaximumDiameterAngle) - degrees, 180), 0, 3);
  }
}

TEST(Blobs, AreOutlinedClockwiseAndOutsideOnly) {
  const auto image = Paint({"..###.#", "..#.#..", "#.###..", ".#....."});
  BlobAnalysis blobs;
  blobs.Calculate(*image, {Feature::OutlineLength});
  // The walk starts at the blob's first pixel and passes the one-pixel-wide tail twice, out and
  // back, so (2, 2) and (1, 3) appear two times. The hole at (3, 1) adds no outline of its own.
  const std::vector<Point2d> ringWithTail = {{2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {3, 2},
                                             {2, 2}, {1, 3}, {0, 2}, {1, 3}, {2, 2}, {2, 1}};
  EXPECT_EQ(blobs.Outline(1), ringWithTail);
  EXPECT_THAT(blobs.Outline(2), ElementsAre(Point2d{6, 0}));
}

TEST(Blobs, KeepTheirExclusionsUntilTheImageOrAControlChanges) {
  // The runs have lengths 1, 2, 3 and 4, which serve as both area and largest diameter.
  const auto image = Paint({"#.##.###.####"});
  BlobAnalysis blobs;
  const auto excludeSome = [&] {
    blobs.Exclude(Feature::Area, Condition::Outside, 2, 3);
    // Calculating another feature on the unchanged image must keep the exclusion. The survivors
    // keep labels 2 and 3 and aren't renumbered.
    blobs.Calculate(*image, {Feature::MaximumDiameter});
    EXPECT_THAT(blobs.Values(Feature::Label), ElementsAre(2, 3));
    blobs.Exclude(Feature::MaximumDiameter, Condition::Less, 3);
    EXPECT_THAT(blobs.Values(Feature::MaximumDiameter), ElementsAre(3));
  };
  blobs.Calculate(*image);
  excludeSome();

  // The pixels stay the same; marking the buffer as written is enough to make the next Calculate
  // start afresh with all four blobs.
  core::MarkWritten(*image);
  blobs.Calculate(*image);
  EXPECT_EQ(blobs.Count(), 4);
  excludeSome();

  // Setting a control discards the results too, even though the same foreground is analysed again.
  blobs.SetForeground(Foreground::NonZero);
  blobs.Calculate(*image);
  EXPECT_EQ(blobs.Count(), 4);
  excludeSome();

  // Clearing the image doesn't disturb the stored results, because Fill and Draw use them without
  // calculating again. Only the run of 3 is still included.
  core::FillBuffer(*image, 0);
  blobs.Fill(*image, 0xFFFF);
  EXPECT_THAT(Show(*image), ElementsAre(".....###....."));
  // The blob in columns 5 to 7 is drawn as zeros with 2 more pixels on either side, so columns 3
  // to 9 are cleared and the rest set.
  blobs.Draw(*image, Foreground::Zero, 2);
  EXPECT_THAT(Show(*image), ElementsAre("###.......###"));
}

TEST(Blobs, AreReconstructedFromTheirSeeds) {
  // With 61 columns in front, the first run covers columns 61 to 64.
  const std::string gap(61, '.');  // so that the runs straddle a word
  const auto mask = Paint({gap + "####.##.#", gap + "#.......#"});
  // Only seeds lying on the mask count: the fourth column of the upper row and the last of the
  // lower. The others merely touch the middle blob, which therefore disappears.
  const auto seed = Paint({gap + "...##..#.", gap + ".....#..#"});
  // Starting from all ones shows that the call also writes the zeros.
  const auto result = Paint({gap + "#########", gap + "#########"});
  EnsureBlobBinding()->QblobReconstruct(&*mask, &*seed, &*result, Foreground::NonZero);
  EXPECT_THAT(Show(*result), ElementsAre(gap + "####....#", gap + "#.......#"));
}

}  // namespace
}  // namespace qvl::cal
