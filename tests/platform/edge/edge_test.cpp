#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "foundation/bindings/edge_binding.h"
#include "foundation/id_holder.h"
#include "foundation/point.h"
#include "platform/core/buffer_copy.h"
#include "support/scene_image.h"

namespace qvl::cal {
namespace {

using edge::Feature;
using Shape = std::function<bool(Point2d)>;

constexpr int kWidth = 120;
constexpr int kHeight = 80;

Shape Ellipse(Point2d centre, double a, double b) {
  return [=](Point2d p) {
    const Point2d axis = {0.8, 0.6};
    return std::hypot(Dot(p - centre, axis) / a, Cross(axis, p - centre) / b) < 1;
  };
}

struct Found {
  Point2d centre;
  double majorAxis, quality;
};

// The contours of a dark shape in the first `maskWidth` columns.
std::vector<Found> FindContours(const Shape& shape, int64_t maskWidth = kWidth) {
  // One world unit to a pixel.
  const test::Scene scene({.width = kWidth,
                           .height = kHeight,
                           .focal = 500,
                           .lookAt = test::Vec3{(kWidth - 1) / 2.0, (kHeight - 1) / 2.0}});
  const CBufferIdHolder image(Render(scene,
                                     [&](test::Vec2 p) {
                                       return shape({p.x, p.y}) ? 0 : 1;
                                     },
                                     {.blur = 1, .noise = 2})
                                  .ToBuffer());
  const auto mask = CBufferIdHolder::Allocate(kWidth, kHeight, core::SampleType::Binary);
  core::FillBuffer(*mask, 1);
  core::FillBuffer(mask->View({0, 0, maskWidth, kHeight}), 0);

  const EdgeFinderBinding& module = *EnsureEdgeFinderBinding();
  edge::Context* context = module.QedgeAlloc();
  edge::Result* result = module.QedgeAllocResult();
  module.QedgeMask(context, &*mask);
  module.QedgeCalculate(context, &*image, result);
  const auto values = [&](Feature feature, size_t count) {
    std::vector<double> list(count);
    module.QedgeGetResult(result, feature, list.data());
    return list;
  };
  std::vector<Found> found(static_cast<size_t>(values(Feature::Count, 1)[0]));
  for (size_t i = 0; i < found.size(); ++i) {
    const auto value = [&](Feature feature) { return values(feature, found.size())[i]; };
    found[i] = {{value(Feature::CentreX), value(Feature::CentreY)},
                value(Feature::MajorAxis),
                value(Feature::FitQuality)};
  }
  module.QedgeFree(result);
  module.QedgeFree(context);
  return found;
}

TEST(Contours, ComeStrongestFirstAndOnlyFromTheMask) {
  const Shape both = [](Point2d p) {
    return Ellipse({20.3, 20.6}, 6, 4)(p) || Ellipse({80.4, 40.7}, 30, 18)(p);
  };
  const std::vector<Found> found = FindContours(both);
  ASSERT_EQ(found.size(), 2U);
  EXPECT_LT(Length(found[0].centre - Point2d{80.4, 40.7}), 0.02);
  EXPECT_NEAR(found[0].majorAxis, 60, 0.4);
  EXPECT_EQ(found[0].quality, 1);
  EXPECT_LT(Length(found[1].centre - Point2d{20.3, 20.6}), 0.04);

  const std::vector<Found> masked = FindContours(both, 80);
  ASSERT_EQ(masked.size(), 1U);
  EXPECT_LT(masked[0].majorAxis, 13);
}

TEST(Contours, GiveTheCentreOfAFlawedDot) {
  const Point2d centre = {14.4, 40.7};
  const Shape dot = Ellipse(centre, 13, 11);
  const std::pair<const char*, Shape> cases[] = {
      {"a hole",
       [&](Point2d p) {
         return dot(p) && !Ellipse(centre + Point2d{3, 0}, 4, 4)(p);
       }},
      {"a speck on the rim",
       [&](Point2d p) {
         return dot(p) || Ellipse(centre + Point2d{13, 0}, 3, 3)(p);
       }},
      {"cut by the border", Ellipse(centre, 24, 18)},
  };
  for (const auto& [flaw, shape] : cases) {
    const std::vector<Found> found = FindContours(shape);
    ASSERT_EQ(found.size(), 1U) << flaw;
    EXPECT_LT(Length(found[0].centre - centre), 0.15) << flaw;
    EXPECT_GT(found[0].quality, 0.7) << flaw;
  }
}

TEST(Contours, OfOtherShapesFitPoorly) {
  const auto found =
      FindContours([](Point2d p) { return std::abs(p.x - 60) < 20 && std::abs(p.y - 40) < 20; });
  ASSERT_EQ(found.size(), 1U);
  EXPECT_LT(found[0].quality, 0.6);
  EXPECT_TRUE(FindContours([](Point2d) { return false; }, 1).empty());
}

}  // namespace
}  // namespace qvl::cal
