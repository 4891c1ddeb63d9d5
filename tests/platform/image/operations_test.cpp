#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/image/arithmetic.h"
#include "platform/image/convert.h"
#include "platform/image/filter.h"
#include "platform/image/morphology.h"
#include "platform/image/polygon.h"
#include "platform/image/statistics.h"
#include "platform/image/threshold.h"
#include "platform/image/watershed.h"
#include "support/scene.h"

namespace qvl::image {
namespace {

using core::SampleType;
using ::testing::ElementsAre;
using Painter = std::function<double(int x, int y)>;

// Packed rows in a block of exactly their size, so that the sanitizer sees any overrun.
template <typename T = uint8_t, SampleType kType = SampleType::UInt8>
struct Picture {
  Picture(int columns, std::vector<T> values)
      : width(columns), height(static_cast<int>(values.size()) / columns), pixels(std::move(values)) {}
  Picture(int columns, int rows, const Painter& paint = nullptr)
      : width(columns), height(rows), pixels(columns * rows) {
    for (int i = 0; paint && i < width * height; ++i)
      pixels[i] = static_cast<T>(paint(i % width, i / width));
  }

  int At(int x, int y) const {
    return pixels[std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1)];
  }

  operator core::ImageBufferInfo() {
    return {.width = width,
            .height = height,
            .type = kType,
            .data = reinterpret_cast<std::byte*>(pixels.data()),
            .pitch = width};
  }

  int width;
  int height;
  std::vector<T> pixels;
};

Picture<> Noise(int width, int height) {
  test::RandomSource random(width);
  return {width, height, [&](int, int) { return random.Bits() % 256; }};
}

// Below, at and above each vector width.
constexpr int kWidths[] = {1, 5, 8, 17, 32, 63, 64, 65, 131};

TEST(Morphology, TakesTheExtremeOfTheClippedSquare) {
  for (const int width : kWidths) {
    for (const int passes : {0, 1, 2, 6}) {
      Picture source = Noise(width, 5);
      const auto square = [&](int x, int y) {
        std::vector<int> values;
        for (int i = 0; i < (2 * passes + 1) * (2 * passes + 1); ++i)
          values.push_back(source.At(x - passes + i % (2 * passes + 1), y - passes + i / (2 * passes + 1)));
        return std::ranges::minmax(values);
      };
      Picture eroded(width, 5);
      Picture dilated = source;
      Erode(source, eroded, passes);
      Dilate(dilated, dilated, passes);
      EXPECT_EQ(eroded.pixels, Picture(width, 5, [&](int x, int y) { return square(x, y).min; }).pixels);
      EXPECT_EQ(dilated.pixels, Picture(width, 5, [&](int x, int y) { return square(x, y).max; }).pixels);
    }
  }
}

template <typename Source>
void ExpectThresholdsOf(Source source) {
  for (const int level : {-1000, -128, -1, 0, 100, 127, 255, 256}) {
    const auto expect = [&](Condition condition, auto meets) {
      Picture<uint8_t, SampleType::Binary> binary(source.width, 1);
      Threshold(source, binary, condition, level);
      const Picture expected(source.width, 1, [&](int x, int) { return meets(source.At(x, 0), level); });
      EXPECT_EQ(binary.pixels, expected.pixels) << level;
    };
    expect(Condition::Greater, std::greater());
    expect(Condition::GreaterOrEqual, std::greater_equal());
    expect(Condition::LessOrEqual, std::less_equal());
  }
}

TEST(Threshold, ComparesSignedAndUnsignedPixelsWithAnyLevel) {
  ExpectThresholdsOf(Picture(259, 1, [](int x, int) { return x % 256; }));
  ExpectThresholdsOf(Picture<int8_t, SampleType::Int8>(259, 1, [](int x, int) { return x % 256 - 128; }));
}

TEST(Threshold, ChoosesLevelsFromTheHistogram) {
  EXPECT_EQ(AutomaticThreshold(Picture(6, {10, 12, 14, 100, 104, 108})), 57);
  EXPECT_EQ(AutomaticThreshold(Picture(2, {77, 77})), 77);
  EXPECT_EQ(PercentileThreshold(Picture(5, {9, 1, 200, 3, 7}), 50), 7);
}

TEST(Statistics, FindsExtremes) {
  const auto pair = [](Extremes extremes) { return std::pair<int, int>(extremes.minimum, extremes.maximum); };
  Picture bytes(5, {0, 255, 30, 90, 60});
  EXPECT_EQ(pair(FindExtremes(bytes)), std::pair(0, 255));
  EXPECT_EQ(pair(FindExtremes(Picture<int8_t, SampleType::Int8>(2, {5, -7}))), std::pair(-7, 5));
  EXPECT_EQ(pair(FindExtremes(Picture<uint16_t, SampleType::UInt16>(2, {60000, 300}))),
            std::pair(300, 60000));
  EXPECT_EQ(pair(FindExtremesWithin(bytes, {1, 254}).value()), std::pair(30, 90));
  EXPECT_FALSE(FindExtremesWithin(bytes, {100, 254}));
}

TEST(Arithmetic, NeitherWrapsSumsNorDifferences) {
  Picture first(3, {255, 0, 90});
  Picture second(3, {100, 200, 100});
  Picture<uint16_t, SampleType::UInt16> sum(3, 1);
  Picture mean(3, 1);
  Picture<int8_t, SampleType::Int8> difference(3, 1);
  Add(first, second, sum);
  AddConstant(sum, 1, sum);
  ShiftRight(sum, 1, mean);
  SubtractSaturated(first, second, difference);
  EXPECT_THAT(mean.pixels, ElementsAre(178, 100, 95));
  EXPECT_THAT(difference.pixels, ElementsAre(127, -128, -10));
}

TEST(Convert, LuminanceKeepsWhiteAndWeighsTheBands) {
  Picture<uint16_t, SampleType::UInt16> planes(3, {65535, 1000, 0, 65535, 0, 1000, 65535, 0, 0});
  core::ImageBufferInfo colour = planes;
  colour.height = 1;
  colour.bands = colour.bandPitch = 3;
  Picture<uint16_t, SampleType::UInt16> grey(3, 1);
  ConvertToLuminance(colour, grey);
  EXPECT_THAT(grey.pixels, ElementsAre(65535, 299, 587));
}

TEST(Filter, SmoothsWithAGaussian) {
  for (const int width : kWidths) {
    for (const int level : {15, 80}) {
      Picture source = Noise(width, 3);
      Picture smoothed(width, 3);
      Smooth(source, smoothed, level);
      for (int x = 0; x < width; ++x) {
        double sum = 0;
        double weights = 0;
        for (int i = 0; i < 15 * 15; ++i) {
          const int dx = i % 15 - 7;
          const int dy = i / 15 - 7;
          const double weight = std::exp(-0.5 * (dx * dx + dy * dy) / std::pow(level / 40.0, 2));
          sum += weight * source.At(x + dx, 1 + dy);
          weights += weight;
        }
        ASSERT_NEAR(smoothed.At(x, 1), sum / weights, 2) << width << " wide, level " << level;
      }
    }
  }
}

TEST(Filter, CorrelatesWithoutMirroringTheKernel) {
  Picture source = Noise(21, 4);
  Picture<int16_t, SampleType::Int16> result(21, 4);
  Correlate(source, result, {-3, 0, 0, 0, 0, 2, 0, 1, 0});
  const decltype(result) expected(21, 4, [&](int x, int y) {
    return -3 * source.At(x - 1, y - 1) + 2 * source.At(x + 1, y) + source.At(x, y + 1);
  });
  EXPECT_EQ(result.pixels, expected.pixels);
}

TEST(Filter, TranslatesByFractionsAndRepeatsTheBorder) {
  Picture ramp(3, 3, [](int x, int y) { return 20 * x + 100 * y; });
  Picture moved(5, 1);
  Translate(ramp, moved, 1.25, -0.5);
  EXPECT_THAT(moved.pixels, ElementsAre(50, 50, 65, 85, 90));
  Translate(ramp, moved, -1e300, 40);
  EXPECT_THAT(moved.pixels, ::testing::Each(40));
}

TEST(Filter, HalvesByRoundedMeans) {
  Picture halved(2, 1);
  Halve(Picture(5, {1, 2, 255, 255, 9, 3, 4, 255, 254, 9, 9, 9, 9, 9, 9}), halved);
  EXPECT_THAT(halved.pixels, ElementsAre(3, 255));
}

TEST(Watershed, CutsAtThePassesThatAreDeepEnough) {
  const std::vector<uint8_t> hills = {200, 170, 100, 150, 200, 190, 200, 120, 40};
  Picture basins(9, 1);
  Watershed(Picture(9, hills), basins, 3, BasinKind::Maxima);
  EXPECT_EQ(std::ranges::count(basins.pixels, 0), 4);
  Watershed(Picture(9, hills), basins, 30, BasinKind::Maxima);
  EXPECT_THAT(basins.pixels, ElementsAre(255, 255, 0, 0, 255, 255, 255, 255, 255));
  Watershed(Picture(9, hills), basins, 30, BasinKind::Minima);
  EXPECT_EQ(std::ranges::count(basins.pixels, 0), 2);
  EXPECT_EQ(std::ranges::count(basins.pixels.begin() + 3, basins.pixels.begin() + 8, 0), 2);
}

TEST(Watershed, PartsSquaresThatMeetInACorner) {
  test::RandomSource random(1);
  Picture saddle(80, 80, [&](int x, int y) {
    return 130 + 90 * std::tanh((x - 39.5) / 3) * std::tanh((y - 39.5) / 3) + random.Uniform(-3, 3);
  });
  Picture basins(80, 80);
  Watershed(saddle, basins, 18, BasinKind::Maxima);

  std::vector<std::pair<int, int>> reached = {{10, 10}};
  while (!reached.empty()) {
    const auto [x, y] = reached.back();
    reached.pop_back();
    if (x < 0 || y < 0 || x >= 80 || y >= 80 || std::exchange(basins.pixels[y * 80 + x], 0) == 0)
      continue;
    for (int i = 0; i < 9; ++i)
      reached.emplace_back(x - 1 + i % 3, y - 1 + i / 3);
  }
  for (int i = 0; i < 36 * 36; ++i) {
    ASSERT_EQ(basins.At(i % 36, i / 36), 0) << "the first square is not whole";
    ASSERT_EQ(basins.At(79 - i % 36, 79 - i / 36), 255) << "the second one is cut, or joined to it";
  }
}

TEST(Polygon, MasksWhatLiesInsideAndClipsTheRest) {
  const Vertex diamond[] = {{2, -3.5}, {7.5, 2}, {2, 7.5}, {-3.5, 2}};
  Picture mask = Noise(7, 9);
  DrawPolygonMask(diamond, mask);
  const Picture expected(7, 9,
                         [](int x, int y) { return std::abs(x - 2) + std::abs(y - 2) < 5.5 ? 255 : 0; });
  EXPECT_EQ(mask.pixels, expected.pixels);
}

}  // namespace
}  // namespace qvl::image
