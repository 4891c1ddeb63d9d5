/*
 * Compares the filter's dark and bright residuals, by both routes, with a slow version worked out
 * straight from the definition, then thresholds part of one residual into a binary image. The
 * filter keeps its residuals between calls, so RunMinMaxFilter has to come before ResidualImage
 * and ThresholdFilterResidual.
 */
#include "grid/kernels/min_max_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/buffer_copy.h"
#include "support/scene.h"

namespace qvl::cal::grid {
namespace {

using core::SampleType;

std::vector<double> ValuesOf(const CBufferIdHolder& image) {
  std::vector<double> values(image->width * image->height);
  core::ReadValues(*image, values);
  return values;
}

// Finds the least and greatest pixel of the square window around each pixel, cut off at the image
// borders, and sets the pixel against their midpoint.
std::vector<double> ResidualByDefinition(const core::ImageBufferInfo& image, int64_t radius,
                                         Residual residual) {
  std::vector<double> values;
  for (int64_t y = 0; y < image.height; ++y) {
    for (int64_t x = 0; x < image.width; ++x) {
      int low = 255;
      int high = 0;
      for (int64_t v = std::max<int64_t>(y - radius, 0); v < std::min(y + radius + 1, image.height); ++v) {
        const uint8_t* row = image.Row<uint8_t>(v);
        const auto [least, most] = std::minmax_element(row + std::max<int64_t>(x - radius, 0),
                                                       row + std::min(x + radius + 1, image.width));
        low = std::min<int>(low, *least);
        high = std::max<int>(high, *most);
      }
      const int pixel = image.Row<uint8_t>(y)[x];
      // The midpoint is rounded up for Dark and down for Bright: between 100 and 201 it is 151 or
      // 150. Between 0 and 255 a pixel of 0 has a dark residual of 128, which is held at 127.
      values.push_back(std::clamp(
          residual == Residual::Dark ? (low + high + 1) / 2 - pixel : pixel - (low + high) / 2, -128, 127));
    }
  }
  return values;
}

TEST(MinMaxFilter, GivesTheDefinedResidualsByBothRoutes) {
  struct Case {
    int64_t width, height;
    double window;
    // Half the window, rounded up, in the cases below: 3 gives 2 and 1 gives 1.
    int64_t radius;
  };
  test::RandomSource random(3);
  for (const Case& c :
       {Case{1, 1, 4, 2}, {15, 9, 3, 2}, {64, 7, 1, 1}, {131, 12, 4, 2}, {70, 25, 20, 10}, {9, 6, 20, 10}}) {
    // The view starts one column into a wider parent, so its rows are not packed together.
    const auto parent = CBufferIdHolder::Allocate(c.width + 3, c.height, SampleType::UInt8);
    const core::ImageBufferInfo image = parent->View({1, 0, c.width, c.height});
    for (int64_t y = 0; y < c.height; ++y) {
      for (int64_t x = 0; x < c.width; ++x)  // full range on the left, where the residuals saturate
        image.Row<uint8_t>(y)[x] = core::Saturate<uint8_t>(128 + random.Gaussian(x < 8 ? 200 : 25));
    }
    for (const MinMaxRoute route : {MinMaxRoute::Vector, MinMaxRoute::ImageOperations}) {
      MinMaxFilter filter(c.window);
      filter.RunMinMaxFilter(image, std::nullopt, route);
      for (const Residual residual : {Residual::Dark, Residual::Bright})
        EXPECT_EQ(ValuesOf(filter.ResidualImage(residual)), ResidualByDefinition(image, c.radius, residual))
            << c.width << " x " << c.height << " by route " << static_cast<int>(route);
    }
  }
}

TEST(MinMaxFilter, ThresholdsPartOfTheOneResidualAskedFor) {
  const auto image = CBufferIdHolder::Allocate(8, 1, SampleType::UInt8);
  core::WriteValues(*image, std::vector<double>{100, 100, 100, 200, 100, 100, 100, 100});
  MinMaxFilter filter;
  filter.RunMinMaxFilter(*image, Residual::Dark);
  ASSERT_TRUE(filter.ResidualImage(Residual::Dark));
  EXPECT_FALSE(filter.ResidualImage(Residual::Bright));

  const auto binary = CBufferIdHolder::Allocate(5, 1, SampleType::Binary);
  filter.ThresholdFilterResidual(*binary, 50, Residual::Dark, core::Rectangle{2, 0, 5, 1});
  // These are pixels 2 to 6. Near the 200 the midpoint is (100 + 200 + 1) / 2 = 150, so a pixel of
  // 100 has residual 50 and just meets the threshold. The 200 itself gives -50, and pixel 6 has no
  // 200 in its window and gives 0.
  EXPECT_THAT(ValuesOf(binary), testing::ElementsAre(1, 0, 1, 1, 0));

  // The residual that was not made leaves the destination alone.
  filter.ThresholdFilterResidual(*binary, -128, Residual::Bright, core::Rectangle{2, 0, 5, 1});
  // No residual is below -128, so a threshold that low would have turned all five pixels to 1 had
  // anything been written.
  EXPECT_THAT(ValuesOf(binary), testing::ElementsAre(1, 0, 1, 1, 0));
}

}  // namespace
}  // namespace qvl::cal::grid
