/*
 * Checks the circle fit on points made from known circles, exact or with noise, and on input that
 * has no usable circle. Results come out divided by the scale argument, so expected centres and
 * radii are divided by it too. Through-points and radius bounds are tested on their own and
 * together. An independent solution from raw sums, FitFromSums, supplies the expected error,
 * centre and radius for the harder cases.
 */
#include "geomfit/circle_fit.h"

#include <array>

#include "shapes.h"

namespace qvl::cal::geomfit {
namespace {

const Ellipse kCircle{{10, 10}, 5, 5};

TEST(CircleFit, RecoversCirclesAndTheArcThatCarriesThePoints) {
  // The points run from the first angle to the second, in either direction. The fit reports the
  // arc with its start in [0, 360) and its end above the start: -40 to 30 becomes 320 to 390, and
  // the backward run from 340 to 200 becomes 200 to 340.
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
  // Range 6 to 2 wraps past the last index and visits 0, 10, 20, 200 and 30 degrees. Its ends
  // leave two arcs, and the point at 200 degrees lies on the one from 30 to 360. Range 6 to 0
  // stops at 20 degrees. The unset points 3 to 5 are off the circle but in neither range.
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
  // Two outliers, kept out in different ways: point 3 by its zero weight, point 30 because the
  // range runs from 45 through 59 and 0 to 15. With points 6 degrees apart, that range spans 270
  // to 450 degrees.
  points[3] = points[30] = {100, 100};
  weights[3] = 0;
  CircleFitResult circle;
  circle.FitCircleWeighted(points, weights, 1, {45, 15});
  EXPECT_NEAR(circle.radius, 5, 0.02);
  EXPECT_NEAR(RadiansToDegrees(circle.startAngle), 270, 1);
  EXPECT_NEAR(RadiansToDegrees(circle.endAngle), 450, 1);
  // Weights that add up to nothing have an error code of their own, and the result of the earlier
  // fit is no longer valid.
  EXPECT_EQ(circle.FitCircleWeighted(points, std::vector(points.size(), 0.0), 1), kZeroTotalWeight);
  EXPECT_FALSE(circle.valid);
}

TEST(CircleFit, FailsOnCollinearPoints) {
  const std::vector<Point2d> points = SlopingLine();
  for (int64_t end = 1; end < std::ssize(points); ++end)
    EXPECT_EQ(CircleFitResult().FitCircle(points, 1, {0, end}), kFailedFit) << end;
}

TEST(CircleFit, FailsRatherThanGiveACircleThatIsNotFinite) {
  // In doubles, which end near 1.8e308, a centre of 1e10 / 1e-300 and a radius of 5 / 1e-310 are
  // infinite, as is the fourth power of 1e80 in the sums.
  const struct {
    Ellipse circle;
    double scale;
  } cases[] = {
      {{{1e10, 1e10}, 5, 5}, 1e-300},  // the centre overflows
      {{{0, 0}, 5, 5}, 1e-310},        // the radius overflows
      {{{0, 0}, 1e80, 1e80}, 1},       // the normal equations overflow
  };
  for (const auto& [shape, scale] : cases) {
    CircleFitResult circle;
    EXPECT_EQ(circle.FitCircle(shape.Arc(0, 90), scale), kFailedFit) << shape.semiMajor << " / " << scale;
    EXPECT_FALSE(circle.valid);
  }
}

TEST(CircleFit, PassesThroughTwoPointsAndReportsWhatThatCosts) {
  const std::vector<Point2d> points = kCircle.Arc(0, 120);
  // At 5.5 and about 4.47 from the centre, neither point lies on the circle of radius 5, so
  // passing through them must cost something.
  const std::vector<Point2d> through = {{15.5, 10}, {8, 14}};
  CircleFitResult circle;
  const double error = circle.FitCircle(points, 1, {}, {through});
  for (const Point2d point : through)
    EXPECT_NEAR(Length(point - circle.centre), circle.radius, 1e-12);
  // The error is the root mean square of squared distance minus squared radius over the 60 points,
  // not a distance.
  double squares = 0;
  for (const Point2d point : points)
    squares += std::pow(SquaredLength(point - circle.centre) - circle.radius * circle.radius, 2);
  EXPECT_NEAR(error, std::sqrt(squares / 60), 1e-10);

  // The same point twice has no effect on the fit: the error is zero although the point lies off
  // the circle. A single point is refused.
  EXPECT_NEAR(circle.FitCircle(points, 1, {}, {std::vector(2, through[0])}), 0, 1e-12);
  EXPECT_EQ(circle.FitCircle(points, 1, {}, {std::vector(1, through[0])}), kFailedFit);
}

// The fit from the raw sums of its normal equations, about the weighted mean m, with u = x - m.x, v = y - m.y
// and z = -(u^2 + v^2). The residual is E = Szz - (a Szu + b Szv + c Sz), and each through-point k adds
// lambda_k r_k, with r_k what the circle misses it by.
struct FitFromSums {
  double residual = 0;
  double rounding = 0;  // a bound on what E can lose to rounding
  Point2d centre;
  double radius = 0;

  // Takes no through-points or two distinct ones; the same point twice would make det zero.
  FitFromSums(const std::vector<Point2d>& points, const std::vector<double>& weights, Points through) {
    double total = 0;
    Point2d mean;
    for (size_t i = 0; i < points.size(); ++i) {
      total += weights[i];
      mean += weights[i] * points[i];
    }
    mean = mean / total;
    double su = 0, sv = 0, suu = 0, svv = 0, suv = 0, szu = 0, szv = 0, sz = 0, szz = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto [u, v] = points[i] - mean;
      const double w = weights[i], z = -(u * u + v * v);
      su += w * u, sv += w * v, suu += w * u * u, svv += w * v * v, suv += w * u * v;
      szu += w * z * u, szv += w * z * v, sz += w * z, szz += w * z * z;
    }
    // About the weighted mean, su and sv vanish but for rounding. The three equations then split
    // into a 2 x 2 system for a and b, with determinant d, and c = sz / total.
    const double d = suu * svv - suv * suv;
    std::array<double, 3> abc{(szu * svv - szv * suv) / d, (szv * suu - szu * suv) / d, sz / total};
    const auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
      return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    residual = szz - (abc[0] * szu + abc[1] * szv + abc[2] * sz);
    double terms = 2 * szz;
    if (!through.empty()) {
      std::array<std::array<double, 3>, 2> q, nq;  // q_k = (u_k, v_k, 1) and N^-1 q_k
      std::array<double, 2> r;
      for (int k = 0; k < 2; ++k) {
        const auto [u, v] = through[k] - mean;
        q[k] = {u, v, 1};
        nq[k] = {(svv * u - suv * v) / d, (suu * v - suv * u) / d, 1 / total};
        r[k] = -(u * u + v * v) - dot(q[k], abc);
      }
      // The multipliers solve a 2 x 2 system whose matrix holds the products q_j N^-1 q_k and
      // whose right side is r. Cramer's rule gives both.
      const double g00 = dot(q[0], nq[0]), g01 = dot(q[1], nq[0]), g11 = dot(q[1], nq[1]);
      const double det = g00 * g11 - g01 * g01;
      const std::array<double, 2> lambda{(g11 * r[0] - g01 * r[1]) / det, (g00 * r[1] - g01 * r[0]) / det};
      for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 3; ++i)
          abc[i] += lambda[k] * nq[k][i];
        residual += lambda[k] * r[k];
        terms += std::abs(lambda[k] * r[k]);
      }
    }
    // The sums take the offsets to add up to zero. What the rounded mean leaves in them changes E by
    // 2 c (a Su + b Sv), to first order.
    rounding = 4 * std::ssize(points) * std::numeric_limits<double>::epsilon() * terms +
               4 * std::abs(abc[2]) * (std::abs(abc[0] * su) + std::abs(abc[1] * sv));
    // The circle is u^2 + v^2 + a u + b v + c = 0, so its centre is at (-a/2, -b/2) from the mean
    // and its squared radius is (a^2 + b^2) / 4 - c.
    centre = mean - Point2d{abc[0], abc[1]} / 2;
    radius = std::sqrt((abc[0] * abc[0] + abc[1] * abc[1]) / 4 - abc[2]);
  }
};

TEST(CircleFit, ItsErrorIsTheResidualOfItsNormalEquations) {
  const std::vector<Point2d> arc = WithNoise(kCircle.Arc(20, 110), 0.05);
  const std::vector<Point2d> through = {{14, 13}, {9, 16}};
  std::vector<double> weights(arc.size());
  for (size_t i = 0; i < arc.size(); ++i)
    weights[i] = 0.5 + i % 3;
  const struct {
    std::vector<Point2d> points;
    bool weighted;
    CircleConstraints constraints;
  } cases[] = {
      {arc, false, {}},
      {WithNoise(Ellipse{{-2e6, 3e5}, 40, 40}.Arc(0, 330), 0.02), false, {}},
      {arc, true, {}},
      {arc, false, {through}},
      {arc, false, {.throughPoints = through, .maximumRadius = 3}},
      {kCircle.Arc(0, 200), false, {through}},
  };
  for (const auto& [points, weighted, constraints] : cases) {
    const FitFromSums expected(points, weighted ? weights : std::vector(points.size(), 1.0),
                               constraints.throughPoints);
    CircleFitResult circle;
    const double error = weighted ? circle.FitCircleWeighted(points, weights, 1)
                                  : circle.FitCircle(points, 1, {}, constraints);
    ASSERT_TRUE(circle.valid);
    // The squared error is the residual over the number of points, in the weighted case too, where
    // one might expect the total weight.
    EXPECT_NEAR(std::ssize(points) * error * error, expected.residual, expected.rounding);
    // A bounded radius rescales the circle, so its geometry is not compared. Its error is still
    // that of the fit without the bound.
    if (constraints.maximumRadius > circle.radius) {
      EXPECT_NEAR(circle.radius, expected.radius, 1e-12);
      EXPECT_THAT(circle.centre, IsNearPoint(expected.centre, 1e-9));  // 2 ulp at 2e6
    }
  }
}

TEST(CircleFit, ABoundedRadiusScalesTheCircleAboutTheCentroid) {
  const std::vector<Point2d> points = kCircle.Arc(0, 90);
  const Point2d centroid = SamplePoints(points, std::nullopt, 1, {})->centroid;
  // Bounds apply to the scaled result, hence the halves. One radius is below the fitted 5 and one
  // above.
  for (const double radius : {3, 8}) {
    CircleFitResult circle;
    circle.FitCircle(points, 2, {}, {.minimumRadius = radius / 2, .maximumRadius = radius / 2});
    EXPECT_EQ(circle.radius, radius / 2);
    // The centre moves on the line from the centroid through the free centre, in proportion to the
    // radius: for 3 it ends at 3/5 of the way.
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
  // Two circles of radius 4 pass through both points. The centre wanted is about 1.6 from the free
  // one, the other more than 6.
  EXPECT_THAT(circle.centre, IsNearPoint(kCircle.centre / 2, 2));

  // The chord between the points is 10 sin 20 degrees, about 3.42, so no circle with a radius
  // below 1.71 can reach both.
  EXPECT_EQ(circle.FitCircle(points, 1, {}, {.throughPoints = through, .maximumRadius = 1}), kFailedFit);
  EXPECT_FALSE(circle.valid);
}

}  // namespace
}  // namespace qvl::cal::geomfit
