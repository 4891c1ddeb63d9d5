#include "geomfit/circle_fit.h"

#include "shapes.h"

namespace qvl::cal::geomfit {
namespace {

const Ellipse kCircle{{10, 10}, 5, 5};

TEST(CircleFit, RecoversCirclesAndTheArcThatCarriesThePoints) {
  const struct {
    double from, to, start, end;
  } arcs[] = {{10, 100, 10, 100}, {340, 200, 200, 340}, {-40, 30, 320, 390}, {100, 400, 100, 400}};
  for (const Point2d centre : {Point2d{10, 10}, {-2e6, 3e5}}) {
    for (const auto& [from, to, start, end] : arcs) {
      const std::vector<Point2d> points = Ellipse{centre, 50, 50}.Arc(from, to);
      CircleFitResult circle;
      EXPECT_NEAR(circle.FitCircle(points, 2), 0, 1e-7);
      EXPECT_TRUE(circle.valid);
      EXPECT_NEAR(circle.radius, 25, 1e-8);
      EXPECT_THAT(circle.centre, IsNearPoint(centre / 2, 1e-8));
      EXPECT_NEAR(RadiansToDegrees(circle.startAngle), start, 1e-7);
      EXPECT_NEAR(RadiansToDegrees(circle.endAngle), end, 1e-7);
    }
  }
}

TEST(CircleFit, TakesTheArcThatHoldsThePointHalfwayBetweenTheEnds) {
  std::vector<Point2d> points(8);
  const std::pair<int, double> degrees[] = {{6, 0}, {7, 10}, {0, 20}, {1, 200}, {2, 30}};
  for (const auto& [index, angle] : degrees)
    points[index] = kCircle.At(angle);
  CircleFitResult circle;
  circle.FitCircle(points, 1, {6, 2});
  ASSERT_TRUE(circle.valid);
  EXPECT_NEAR(RadiansToDegrees(circle.startAngle), 30, 1e-9);
  EXPECT_NEAR(RadiansToDegrees(circle.endAngle), 360, 1e-9);
  circle.FitCircle(points, 1, {6, 0});
  EXPECT_NEAR(RadiansToDegrees(circle.startAngle), 0, 1e-9);
  EXPECT_NEAR(RadiansToDegrees(circle.endAngle), 20, 1e-9);
}

TEST(CircleFit, FollowsAWrappedRangeAndIgnoresPointsWithoutWeight) {
  std::vector<Point2d> points = WithNoise(kCircle.Arc(0, 354), 0.01);
  std::vector<double> weights(points.size(), 2);
  points[3] = points[30] = {100, 100};
  weights[3] = 0;
  CircleFitResult circle;
  circle.FitCircleWeighted(points, weights, 1, {45, 15});
  EXPECT_NEAR(circle.radius, 5, 0.02);
  EXPECT_NEAR(RadiansToDegrees(circle.startAngle), 270, 1);
  EXPECT_NEAR(RadiansToDegrees(circle.endAngle), 450, 1);
  EXPECT_EQ(circle.FitCircleWeighted(points, std::vector(points.size(), 0.0), 1), kZeroTotalWeight);
  EXPECT_FALSE(circle.valid);
}

TEST(CircleFit, FailsOnCollinearPoints) {
  const std::vector<Point2d> points = SlopingLine();
  for (int64_t end = 1; end < std::ssize(points); ++end)
    EXPECT_EQ(CircleFitResult().FitCircle(points, 1, {0, end}), kFailedFit) << end;
}

TEST(CircleFit, PassesThroughTwoPointsAndReportsWhatThatCosts) {
  const std::vector<Point2d> points = kCircle.Arc(0, 120);
  const std::vector<Point2d> through = {{15.5, 10}, {8, 14}};
  CircleFitResult circle;
  const double error = circle.FitCircle(points, 1, {}, {through});
  for (const Point2d point : through)
    EXPECT_NEAR(Length(point - circle.centre), circle.radius, 1e-12);
  double squares = 0;
  for (const Point2d point : points)
    squares += std::pow(SquaredLength(point - circle.centre) - circle.radius * circle.radius, 2);
  EXPECT_NEAR(error, std::sqrt(squares / 60), 1e-10);

  EXPECT_NEAR(circle.FitCircle(points, 1, {}, {std::vector(2, through[0])}), 0, 1e-12);
  EXPECT_EQ(circle.FitCircle(points, 1, {}, {std::vector(1, through[0])}), kFailedFit);
}

TEST(CircleFit, ABoundedRadiusScalesTheCircleAboutTheCentroid) {
  const std::vector<Point2d> points = kCircle.Arc(0, 90);
  const Point2d centroid = SamplePoints(points, std::nullopt, 1, {})->centroid;
  for (const double radius : {3, 8}) {
    CircleFitResult circle;
    circle.FitCircle(points, 2, {}, {.minimumRadius = radius / 2, .maximumRadius = radius / 2});
    EXPECT_EQ(circle.radius, radius / 2);
    EXPECT_THAT(2 * circle.centre, IsNearPoint(centroid + radius / 5 * (kCircle.centre - centroid), 1e-12));
  }
}

TEST(CircleFit, ABoundedCircleStillMeetsItsThroughPointsOrFails) {
  const std::vector<Point2d> points = kCircle.Arc(0, 90);
  const std::vector through = {kCircle.At(0), kCircle.At(40)};
  CircleFitResult circle;
  circle.FitCircle(points, 2, {}, {.throughPoints = through, .minimumRadius = 4});
  ASSERT_TRUE(circle.valid);
  for (const Point2d point : through)
    EXPECT_NEAR(Length(point / 2 - circle.centre), 4, 1e-12);
  EXPECT_THAT(circle.centre, IsNearPoint(kCircle.centre / 2, 2));

  EXPECT_EQ(circle.FitCircle(points, 1, {}, {.throughPoints = through, .maximumRadius = 1}), kFailedFit);
  EXPECT_FALSE(circle.valid);
}

}  // namespace
}  // namespace qvl::cal::geomfit
