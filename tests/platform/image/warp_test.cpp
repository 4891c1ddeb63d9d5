#include "platform/image/warp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <vector>

#include "platform/core/buffer_copy.h"
#include "support/scene.h"

namespace qvl::image {
namespace {

using core::SampleType;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;

// Samples in a block of exactly their size, so that a sanitizer sees any read beyond them.
class Picture {
 public:
  Picture(int64_t width, int64_t height, SampleType type, const std::vector<double>& values = {},
          int64_t bands = 1)
      : bytes_(width * height * bands * core::BytesPerSample(type)),
        info_{Q_NULL, core::ObjectType::Image, width, height,        bands,
              type,   bytes_.data(),           width, width * height} {
    core::WriteValues(info_, values);
  }

  const core::ImageBufferInfo& operator*() const { return info_; }
  const core::ImageBufferInfo* operator->() const { return &info_; }

  std::vector<double> Values(int64_t band = 0) const {
    std::vector<double> values(info_.width * info_.height);
    core::ReadValues(info_.Band(band), values);
    return values;
  }

 private:
  std::vector<std::byte> bytes_;
  core::ImageBufferInfo info_;
};

constexpr int kWidth = 150;
constexpr int kHeight = 24;

std::vector<double> Noise(double largest) {
  test::RandomSource random(1);
  std::vector<double> values(kWidth * kHeight);
  for (double& value : values)
    value = std::round(random.Uniform(0, largest));
  return values;
}

// The definition, as a sum over a filter kernel.
double Expected(const std::vector<double>& source, double x, double y, Interpolation interpolation) {
  if (x < -0.5 || x >= kWidth - 0.5 || y < -0.5 || y >= kHeight - 0.5)
    return 0;
  const auto weight = [&](double offset) {
    const double d = std::abs(offset);
    if (interpolation == Interpolation::Nearest)
      return offset > -0.5 && offset <= 0.5 ? 1.0 : 0.0;
    if (interpolation == Interpolation::Bilinear)
      return std::max(1 - d, 0.0);
    return d < 1 ? (1.5 * d - 2.5) * d * d + 1 : ((-0.5 * d + 2.5) * d - 4) * d + 2;
  };
  double sum = 0;
  for (int row = std::floor(y) - 1; row <= std::floor(y) + 2; ++row) {
    for (int column = std::floor(x) - 1; column <= std::floor(x) + 2; ++column)
      sum += weight(column - x) * weight(row - y) *
             source[std::clamp(row, 0, kHeight - 1) * kWidth + std::clamp(column, 0, kWidth - 1)];
  }
  return sum;
}

// Every row is another warp: gentle and steep slopes either way, shrinking, mirroring, a bulge between two
// level ends, and scatter. They run over every edge of the source.
struct Maps {
  std::vector<double> x, y;

  Maps() {
    test::RandomSource random(2);
    for (int row = 0; row < kHeight; ++row) {
      const double stepX = std::array{1.01, 0.37, -1.0, 2.9, 4.6, 1.0}[row % 6];
      const double stepY = std::array{0.013, -0.11, 0.27, -0.6}[row / 6];
      for (int column = 0; column < kWidth; ++column) {
        const double along = column - kWidth / 2.0;
        const double wobble =
            row % 6 == 5 ? (row < 12 ? 2 * std::sin(column * 0.4) : random.Uniform(-9, 9)) : 0;
        x.push_back(std::trunc((kWidth / 2.0 + along * stepX + wobble) * 1024));
        y.push_back(std::trunc((row * 1.05 - 0.7 + along * stepY + wobble) * 1024));
      }
    }
  }
};

TEST(Warp, FollowsTheDefinitionAndGivesTheSameSamplesOnEveryInstructionSet) {
  const Maps maps;
  const Picture mapX(kWidth, kHeight, SampleType::Int32, maps.x);
  const Picture mapY(kWidth, kHeight, SampleType::Int32, maps.y);
  const std::pair<SampleType, double> types[] = {{SampleType::UInt8, 255},
                                                 {SampleType::UInt16, 65535},
                                                 {SampleType::Float32, 1000},
                                                 {SampleType::Int32, 1e6}};
  for (const auto& [type, largest] : types) {
    const std::vector<double> values = Noise(largest);
    const Picture source(kWidth, kHeight, type, values);
    for (const auto interpolation :
         {Interpolation::Nearest, Interpolation::Bilinear, Interpolation::Bicubic}) {
      SCOPED_TRACE(testing::Message() << "up to " << largest << ", interpolation " << int(interpolation));
      std::vector<double> expected;
      for (size_t i = 0; i < values.size(); ++i) {
        const double value = Expected(values, maps.x[i] / 1024, maps.y[i] / 1024, interpolation);
        expected.push_back(core::IsUnsigned(type) ? std::clamp(value, 0.0, largest) : value);
      }
      const Picture result(kWidth, kHeight, type);
      Warp(*source, *result, *mapX, *mapY, 10, {interpolation});
      EXPECT_THAT(result.Values(), Pointwise(DoubleNear(core::IsFloat(type) ? 0.002 : 0.52), expected));

      for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        const Picture again(kWidth, kHeight, type, values);
        Warp(*source, *again, *mapX, *mapY, 10, {interpolation});
        EXPECT_EQ(again.Values(), result.Values()) << hwy::TargetName(target);
      }
      hwy::SetSupportedTargetsForTest(0);
    }
  }
}

TEST(Warp, TreatsPixelsWithoutASourceAsTheBorderSays) {
  // The source is wide enough to hold the 16-bit marker, were it a position.
  const Picture source(1100, 1100, SampleType::UInt8);
  core::FillBuffer(*source, 50);
  const std::pair<Border, std::array<double, 2>> cases[] = {
      {Border::Clear, {0, 0}}, {Border::Keep, {7, 7}}, {Border::Replicate, {50, 0}}};
  for (const auto& [border, outsideAndMarker] : cases) {
    for (const SampleType mapType : {SampleType::Int16, SampleType::Int32}) {
      const double marker = mapType == SampleType::Int16 ? kNoSource<int16_t> : kNoSource<int32_t>;
      const std::pair<double, double> positions[] = {
          {-16, 50}, {-17, outsideAndMarker[0]}, {marker, outsideAndMarker[1]}};
      for (const auto& [position, expected] : positions) {
        const Picture map(37, 1, mapType, std::vector(37, position));
        const Picture result(37, 1, SampleType::UInt8, std::vector(37, 7.0));
        Warp(*source, *result, *map, *map, 5, {.border = border});
        EXPECT_THAT(result.Values(), testing::Each(expected)) << position << ", border " << int(border);
      }
    }
  }
}

TEST(Warp, WorksInPlaceAndBetweenFormats) {
  const WarpMatrix halfToTheRight = {1, 0, -0.5, 0, 1, 0, 0, 0, 1};
  const Picture grey(4, 1, SampleType::UInt8, {10, 21, 40, 80});

  const Picture colour(4, 1, SampleType::Float32, {}, 3);
  Warp(*grey, *colour, halfToTheRight);
  EXPECT_THAT(colour.Values(2), ElementsAre(10, 15.5, 30.5, 60));

  core::FillBuffer(colour->Band(1), 3);
  Warp(*colour, *colour, {1, 0, -1, 0, 1, 0, 0, 0, 1});
  EXPECT_THAT(colour.Values(0), ElementsAre(0, 10, 15.5, 30.5));
  EXPECT_THAT(colour.Values(1), ElementsAre(0, 3, 3, 3));
}

TEST(GenerateWarpMaps, TruncatesAndMarksWhatDoesNotFitOrLiesBeyondTheHorizon) {
  const Picture mapX(11, 1, SampleType::Int16);
  const Picture mapY(11, 1, SampleType::Int16);
  GenerateWarpMaps({150, 0, -0.99F, 0, 0, 1, 0, 0, 1}, *mapX, *mapY, 5);
  EXPECT_THAT(mapX.Values(),
              ElementsAre(-31, 4768, 9568, 14368, 19168, 23968, 28768, 32767, 32767, 32767, 32767));
  EXPECT_THAT(mapY.Values(), ElementsAre(32, 32, 32, 32, 32, 32, 32, 32767, 32767, 32767, 32767));

  GenerateWarpMaps({0, 0, 12, 0, 0, 0, -1, 0, 4}, *mapX, *mapY, 0);
  EXPECT_THAT(mapX.Values(), ElementsAre(3, 4, 6, 12, 32767, 32767, 32767, 32767, 32767, 32767, 32767));
}

TEST(WarpFromRectangle, TakesTheRectangleToAConvexQuadrilateralOnly) {
  const std::array<WarpPoint, 4> corners = {{{100, 50}, {310, 80}, {260, 240}, {120, 300}}};
  const std::array<WarpPoint, 4> rectangle = {{{-0.5, 9}, {199.5, 9}, {199.5, 99}, {-0.5, 99}}};
  const WarpMatrix m = WarpFromRectangle(rectangle[0], rectangle[2], corners).value();
  for (int i = 0; i < 4; ++i) {
    const auto [x, y] = rectangle[i];
    const double w = m[6] * x + m[7] * y + m[8];
    EXPECT_GT(w, 0);
    EXPECT_NEAR((m[0] * x + m[1] * y + m[2]) / w, corners[i].x, 1e-3);
    EXPECT_NEAR((m[3] * x + m[4] * y + m[5]) / w, corners[i].y, 1e-3);
  }
  EXPECT_FALSE(WarpFromRectangle({0, 0}, {1, 1}, {corners[0], corners[2], corners[1], corners[3]}));
  EXPECT_FALSE(WarpFromRectangle({0, 0}, {1, 1}, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}));
  EXPECT_FALSE(WarpFromRectangle({0, 0}, {0, 1}, corners));
}

}  // namespace
}  // namespace qvl::image
