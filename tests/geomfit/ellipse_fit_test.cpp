/*
 * Checks the two ellipse fits, direct and stable, on points from known ellipses and on shapes that
 * are not ellipses. Tests of the EllipseFit fixture run once for each fit, and ExpectEllipse
 * compares the result after undoing the scale. The EllipseFits tests deal with what differs
 * between the two: the meaning of the error and the direction in which the major axis is reported.
 * For the direct fit, a plain version written out here serves as reference. The matrix routines
 * beneath are tested last.
 */
#include "geomfit/ellipse_fit.h"

#include <limits>
#include <numbers>

#include "geomfit/small_matrix.h"
#include "numeric/scalar.h"
#include "shapes.h"

namespace qvl::cal::geomfit {
namespace {

const Ellipse kEllipse{{50, 40}, 20, 10, 30};

class EllipseFit : public testing::TestWithParam<decltype(&EllipseFitResult::FitEllipse)> {
 protected:
  EllipseFitResult Fit(Points points, double scale = 1, PointRange range = {}, Points through = {}) {
    EllipseFitResult result;
    const double error = (result.*GetParam())(points, scale, range, through);
    // The returned error must equal the stored one, which covers this for each test that fits
    // through here.
    EXPECT_EQ(error, result.error);
    return result;
  }
};

INSTANTIATE_TEST_SUITE_P(, EllipseFit,
                         testing::Values(&EllipseFitResult::FitEllipse, &EllipseFitResult::FitEllipseStable),
                         [](const auto& parameter) { return parameter.index == 0 ? "Direct" : "Stable"; });

void ExpectEllipse(const EllipseFitResult& fit, const Ellipse& truth, double scale, double tolerance) {
  ASSERT_TRUE(fit.valid);
  EXPECT_THAT(scale * fit.centre, IsNearPoint(truth.centre, tolerance));
  EXPECT_NEAR(scale * fit.semiMajorAxis, truth.semiMajor, tolerance);
  EXPECT_NEAR(scale * fit.semiMinorAxis, truth.semiMinor, tolerance);
  // The sine ignores a half turn, which leaves an axis unchanged. Multiplying by the difference of
  // the semi-axes drops the check for a circle, whose orientation means nothing.
  const double turn = std::sin(fit.theta - DegreesToRadians(truth.degrees));
  EXPECT_NEAR(turn * (truth.semiMajor - truth.semiMinor), 0, tolerance);
}

// The direct fit's error is that of its eigenproblem, which weighs the conic's cross term B by a quarter. For
// a turned ellipse this makes it larger than the RMS algebraic residual, by this factor.
double CrossTermGain(double semiMajor, double semiMinor, double radians) {
  const double along = 1 / Square(semiMajor);
  const double across = 1 / Square(semiMinor);
  const double a = along * Square(std::cos(radians)) + across * Square(std::sin(radians));
  const double c = along * Square(std::sin(radians)) + across * Square(std::cos(radians));
  const double b = 2 * std::sin(radians) * std::cos(radians) * (along - across);
  // With semi-axes 20 and 10 at 45 degrees, a = c = 0.00625 and b = -0.0075, so the ratio is 1.42
  // and the factor 1.19. Upright, b is zero and the factor 1.
  return std::sqrt((b * b / 4 - 4 * a * c) / (b * b - 4 * a * c));
}

TEST_P(EllipseFit, RecoversEllipsesAnywhereAtAnyNoise) {
  const Ellipse shapes[] = {kEllipse,
                            {{0, 0}, 20, 10, 0},
                            {{-30, 30}, 20, 10, 90},
                            {{-4e4, 7e4}, 30, 12, 125},
                            {{5, 5}, 200, 8, 45},
                            {{1, 2}, 10, 10, 0}};
  for (const Ellipse& shape : shapes) {
    for (const double sigma : {0.0, 1e-7, 1e-4, 1e-3, 0.02}) {
      for (const double extent : {354, 200}) {
        SCOPED_TRACE(testing::Message()
                     << shape.degrees << " degrees, noise " << sigma << ", arc " << extent);
        const EllipseFitResult fit = Fit(WithNoise(shape.Arc(-100, extent - 100), sigma), 2.5);
        const double elongation = shape.semiMajor / shape.semiMinor;
        const double gain =
            GetParam() == &EllipseFitResult::FitEllipse
                ? CrossTermGain(shape.semiMajor, shape.semiMinor, DegreesToRadians(shape.degrees))
                : 1;
        const double noiseGain =
            extent > 300 ? 1 : 10;  // Half an ellipse leaves its far end to extrapolation.
        // The tolerance grows with the noise and with the elongation, which is 25 for the 200 x 8
        // ellipse. The first term covers rounding when there is no noise.
        ExpectEllipse(fit, shape, 2.5, 1e-9 + noiseGain * elongation * sigma);
        // The lower bound catches an error that comes out too small for the noise.
        EXPECT_GE(2.5 * fit.error, sigma / 2);
        EXPECT_LE(2.5 * fit.error, 1e-9 + 3 * gain * elongation * sigma);
      }
    }
  }
}

TEST_P(EllipseFit, NeedsOnlyAShortExactArcOrFivePoints) {
  ExpectEllipse(Fit(kEllipse.Arc(40, 60)), kEllipse, 1, 1e-7);
  // Five points, 70 degrees apart, are the fewest that determine a conic.
  ExpectEllipse(Fit(kEllipse.Arc(0, 280, 5)), kEllipse, 1, 1e-11);
  std::vector<Point2d> spoilt = kEllipse.Arc(0, 354);
  spoilt[30] = spoilt[51] = {};
  // The range goes from 40 past the end to 20 in steps of 2. Point 30 lies outside it, and point
  // 51 is stepped over, so neither spoilt point takes part.
  ExpectEllipse(Fit(spoilt, 1, {40, 20, 2}), kEllipse, 1, 1e-11);
}

TEST_P(EllipseFit, FailsWhereThereIsNoEllipse) {
  std::vector<Point2d> hyperbola;
  for (double x = 1; x < 20; ++x)
    hyperbola.push_back({x, 12 / x});
  // A hyperbola, a straight line, four points, nine equal points and none at all.
  for (const auto& points :
       {hyperbola, SlopingLine(), kEllipse.Arc(0, 270, 4), std::vector<Point2d>(9), {}}) {
    const EllipseFitResult fit = Fit(points);
    EXPECT_FALSE(fit.valid);
    EXPECT_EQ(fit.error, kFailedFit);
  }
}

TEST_P(EllipseFit, TellsAParabolaAndParallelLinesFromAFlatEllipse) {
  for (int degrees = 0; degrees < 180; degrees += 10) {
    const Point2d along{std::cos(DegreesToRadians(degrees)), std::sin(DegreesToRadians(degrees))};
    const Point2d across{-along.y, along.x};
    std::vector<Point2d> parabola, rails;
    for (int i = -10; i < 10; ++i) {
      parabola.push_back(Point2d{700, -300} + i * along + 0.1 * i * i * across);
      rails.push_back(Point2d{700, -300} + i * along + (i % 2 == 0 ? 0 : 5) * across);
    }
    EXPECT_FALSE(Fit(parabola).valid) << degrees;
    EXPECT_FALSE(Fit(rails).valid) << degrees;
    // An ellipse 1000 times longer than wide is close to such a pair of lines, yet must still be
    // accepted, whatever its direction.
    const Ellipse flat{{700, -300}, 1000, 1, static_cast<double>(degrees)};
    ExpectEllipse(Fit(flat.Arc(0, 354)), flat, 1, 1e-5);
  }
}

TEST_P(EllipseFit, PassesThroughAllTheGivenPoints) {
  const std::vector<Point2d> points = WithNoise(kEllipse.Arc(0, 354), 0.1);
  std::vector<Point2d> through = WithNoise(kEllipse.Arc(10, 250, 3), 0.5);
  // A repeated point adds no new condition and must not make the fit fail.
  through.push_back(through.front());
  const EllipseFitResult fit = Fit(points, 2, {}, through);
  ASSERT_TRUE(fit.valid);
  const Point2d axis{std::cos(fit.theta), std::sin(fit.theta)};
  for (const Point2d point : through) {
    const Point2d offset = point / 2 - fit.centre;
    // Along the axes of the ellipse, an offset divided by the semi-axes has length 1 exactly when
    // the point is on the curve.
    EXPECT_NEAR(std::hypot(Dot(offset, axis) / fit.semiMajorAxis, Cross(offset, axis) / fit.semiMinorAxis), 1,
                1e-12);
  }
  EXPECT_GT(fit.error, Fit(points, 2).error);
  // Sixty noisy points cannot all lie on one ellipse.
  EXPECT_FALSE(Fit(points, 1, {}, points).valid);
}

TEST_P(EllipseFit, TellsWhichVerticesAnArcPasses) {
  EXPECT_EQ(Fit(kEllipse.Arc(20, 160)).arcKind, EllipseArcKind::NoVertex);
  // The vertices are the ends of the major axis, at 0 and 180 degrees. Each arc reaches a quarter
  // turn to both sides of one of them.
  for (const double vertex : {0, 180}) {
    const EllipseFitResult fit = Fit(kEllipse.Arc(vertex - 90, vertex + 90), 2);
    EXPECT_EQ(fit.arcKind, EllipseArcKind::OneVertex);
    EXPECT_THAT(fit.vertex, IsNearPoint(kEllipse.At(vertex) / 2, 1e-10));
  }
  const EllipseFitResult fit = Fit(kEllipse.Arc(-30, 210));
  EXPECT_EQ(fit.arcKind, EllipseArcKind::BothVertices);
  // The ends lie 20 sin 30 degrees = 10 above and below the centre's 40, and may come in either
  // order.
  EXPECT_THAT((std::array{fit.vertex.y, fit.secondVertexY}),
              testing::UnorderedElementsAre(testing::DoubleNear(30, 1e-10), testing::DoubleNear(50, 1e-10)));
}

TEST(EllipseFits, AgreeOnNoisyPointsAndTheStableErrorIsADistance) {
  const std::vector<Point2d> points = WithNoise(kEllipse.Arc(0, 250, 1000), 0.2);
  EllipseFitResult direct, stable;
  direct.FitEllipse(points, 1);
  // Noise of 0.2 gives an error of about 0.2, so this fit's error is in the units of the points.
  EXPECT_NEAR(stable.FitEllipseStable(points, 1, {}), 0.2, 0.02);
  ExpectEllipse(direct,
                {stable.centre, stable.semiMajorAxis, stable.semiMinorAxis, RadiansToDegrees(stable.theta)},
                1, 1e-9);
}

TEST(EllipseFits, TheDirectErrorWeighsTheCrossTermByAQuarter) {
  const std::vector<Point2d> upright = WithNoise(Ellipse{{0, 0}, 20, 10, 0}.Arc(0, 300), 0.05);
  EllipseFitResult fit, turnedFit;
  const double error = fit.FitEllipse(upright, 1);
  for (const double degrees : {30.0, 45.0, 100.0}) {
    const Point2d axis{std::cos(DegreesToRadians(degrees)), std::sin(DegreesToRadians(degrees))};
    std::vector<Point2d> turned;
    // Turning the points turns the fitted ellipse with them, so the two errors can differ only
    // through the weight of the cross term.
    for (const Point2d point : upright)
      turned.push_back(point.x * axis + point.y * Point2d{-axis.y, axis.x});
    const double turnedError = turnedFit.FitEllipse(turned, 1);
    ASSERT_TRUE(fit.valid && turnedFit.valid);
    EXPECT_NEAR(turnedError / error,
                CrossTermGain(turnedFit.semiMajorAxis, turnedFit.semiMinorAxis, turnedFit.theta) /
                    CrossTermGain(fit.semiMajorAxis, fit.semiMinorAxis, fit.theta),
                1e-9)
        << degrees;
  }
}

// The direct fit as first written: the points scaled by the reciprocal of their mean coordinate, not centred,
// the conic made -1 at the origin of that frame and its axes found from the eigenvector of its quadratic
// part. The least eigenvalue is refined in the same way as by the library.
struct PlainDirectFit {
  bool valid = false;
  double error = 0, semiMajor = 0, semiMinor = 0, theta = 0;
  Point2d centre;
};

// Needs coordinates whose sum is not zero, as the scale k is the reciprocal of their mean.
PlainDirectFit FitDirectPlainly(Points points, double s, Points through = {}) {
  const double n = static_cast<double>(points.size());
  double sum = 0;
  for (const Point2d p : points)
    sum += p.x + p.y;
  const double k = 2 * n / sum;
  // Takes a length from the frame of the scaled points straight to the units of the result,
  // undoing k and dividing by s.
  const double h = 1 / (k * s);
  CDenseMatrix design(std::ssize(points), 6);
  for (int64_t i = 0; i < design.rows(); ++i) {
    const double x = k * points[i].x, y = k * points[i].y;
    const std::array row{x * x, x * y, y * y, x, y, 1.0};
    std::ranges::copy(row, design[i].begin());
  }
  CDenseMatrix scatter, m;
  ProductAtB(design, design, scatter);
  EXPECT_TRUE(InvertGaussJordan(scatter, m));
  ApplyEllipseConstraint(m);
  // The roots of the cubic are merely the starting values. The null vector below depends closely
  // on mu, so mu is refined first.
  const double mu = RefineLeastEigenvalue(m, CubicEigenvalues(m));
  std::array<double, 6> a = LeftNullVector6(m, mu);
  // Subtracting the part of a along q makes their product zero, which puts p on the conic. Each
  // point is handled by itself, so a second one could undo the first; the callers pass at most
  // one.
  for (const Point2d p : through) {
    const double x = k * p.x, y = k * p.y;
    const std::array q{x * x, x * y, y * y, x, y, 1.0};
    const double t = DotProduct(a, q) / DotProduct(q, q);
    for (int i = 0; i < 6; ++i)
      a[i] -= t * q[i];
  }
  const double toF = -1 / a[5];
  for (double& value : a)
    value *= toF;
  const auto [A, B, C, D, E, F] = a;
  const double halfB = B / 2;
  // This is (A - C)^2 + B^2, so l1 and l2 are the eigenvalues of the quadratic part, with l1 the
  // larger.
  const double disc = A * A - 2 * A * C + 4 * halfB * halfB + C * C;
  const double l1 = (A + C + std::sqrt(disc)) / 2, l2 = (A + C - std::sqrt(disc)) / 2;
  const double length = std::hypot(halfB, A - l1);
  // The eigenvector of l1. Its formula gives zero when the conic is upright with A as the larger
  // eigenvalue, and the x axis is then the answer.
  const Point2d e = length == 0 ? Point2d{1, 0} : Point2d{halfB, -(A - l1)} / length;
  PlainDirectFit fit{.theta = std::atan2(e.y, e.x)};
  const double d1 = D * e.x + E * e.y, d2 = E * e.x - D * e.y;
  // Completing the squares along both axes leaves the value of the conic at its centre.
  const double levelF = F - d1 * d1 / (4 * l1) - d2 * d2 / (4 * l2);
  fit.error = std::sqrt(((halfB * halfB - 4 * A * C) / mu) / n) * h;
  const double u1 = levelF / l1, u2 = levelF / l2;
  // The squared semi-axes are -u1 and -u2. If either is negative the curve is no ellipse, and fit
  // goes back with valid still false.
  if (levelF * l1 >= 0 || -u1 < 0 || -u2 < 0)
    return fit;
  if (-u1 <= -u2) {
    // Here e lies along the minor axis, so the major axis is a quarter turn further. The angle is
    // not reduced afterwards and can exceed pi.
    fit.theta += std::numbers::pi / 2;
    fit.semiMajor = std::sqrt(-u2) * h;
    fit.semiMinor = std::sqrt(-u1) * h;
  } else {
    fit.semiMajor = std::sqrt(-u1) * h;
    fit.semiMinor = std::sqrt(-u2) * h;
  }
  // The centre is found along the axes, then turned back to x and y and brought to the units of
  // the result.
  const double c1 = -d1 / (2 * l1), c2 = -d2 / (2 * l2);
  fit.centre = Point2d{c1 * e.x - c2 * e.y, c1 * e.y + c2 * e.x} * h;
  fit.valid = true;
  return fit;
}

// The library fits about the centroid, where the plain route works with the coordinates as they stand. Both
// give the same ellipse, orientation included, also through a through-point, to within the plain route's
// rounding, which grows with the fourth power of the points' distance from the origin over the minor axis.
TEST(EllipseFits, TheDirectFitIsThePlainFitAboutTheCentroid) {
  for (const Ellipse truth :
       {kEllipse, Ellipse{{300, 20}, 40, 8, -70}, Ellipse{{5, 900}, 12, 11, 135},
        Ellipse{{60, 60}, 30, 29, 10}, Ellipse{{10, 10}, 40, 30, 30}, Ellipse{{20, 5}, 40, 30, -50}}) {
    for (const double noise : {0.01, 0.3}) {
      const std::vector<Point2d> points = WithNoise(truth.Arc(10, 250), noise);
      // For the first ellipse, reach is 1 + 64.03 / 10 = 7.4 and its fourth power about 3000,
      // which gives a bound near 7e-10.
      const double reach = 1 + std::hypot(truth.centre.x, truth.centre.y) / truth.semiMinor;
      const double bound = 1000 * std::numeric_limits<double>::epsilon() * Square(Square(reach));
      const std::vector<Point2d> through{truth.At(300) + Point2d{0.2, -0.1}};
      for (const auto& [s, throughPoints] : {std::pair{1.0, Points{}}, {0.25, Points{}}, {1.0, through}}) {
        EllipseFitResult fit;
        fit.FitEllipse(points, s, {}, throughPoints);
        const PlainDirectFit plain = FitDirectPlainly(points, s, throughPoints);
        ASSERT_TRUE(fit.valid && plain.valid);
        const double size = plain.semiMajor;
        EXPECT_THAT(fit.centre, IsNearPoint(plain.centre, bound * size));
        EXPECT_NEAR(fit.semiMajorAxis, plain.semiMajor, bound * size);
        EXPECT_NEAR(fit.semiMinorAxis, plain.semiMinor, bound * size);
        // Compared as it stands, without the sine, so that a half turn between the two fits would
        // show.
        EXPECT_NEAR(fit.theta, plain.theta, bound);
      }
    }
  }
}

TEST(EllipseFits, TurnTheOrientationOfTheMajorAxisAsTheirConicsAre) {
  const auto theta = [](auto fitter, const Ellipse& ellipse) {
    EllipseFitResult fit;
    (fit.*fitter)(ellipse.Arc(0, 300), 1, {}, {});
    EXPECT_TRUE(fit.valid);
    return fit.theta;
  };
  const double pi = std::numbers::pi;
  EXPECT_NEAR(theta(&EllipseFitResult::FitEllipse, kEllipse), pi / 6, 1e-9);
  // The origin lies inside this ellipse, so a conic that is -1 there has positive eigenvalues and
  // the larger belongs to the minor axis, at 120 degrees. The added quarter turn gives 210. For
  // the ellipse above, the origin is outside, the signs are reversed, and the larger eigenvalue
  // gives the major axis at 30 degrees directly.
  EXPECT_NEAR(theta(&EllipseFitResult::FitEllipse, Ellipse{{10, 10}, 40, 30, 30}), 7 * pi / 6, 1e-9);
  EXPECT_NEAR(theta(&EllipseFitResult::FitEllipseStable, kEllipse), 7 * pi / 6, 1e-9);
  EXPECT_NEAR(theta(&EllipseFitResult::FitEllipseStable, Ellipse{{50, 40}, 20, 10, 150}), 5 * pi / 6, 1e-9);
}

// The error is the plain formula's, but taken with the conic made -1 at the centroid and over the points'
// spread; the plain route's conic is -1 at the origin and its unit the mean coordinate, which makes a poor
// fit near the origin look almost exact, and one whose mean coordinate is negative give a negative error.
TEST(EllipseFits, TheDirectErrorIsTheSameWhereverThePointsLie) {
  const std::vector<Point2d> arc = WithNoise(Ellipse{{0, 0}, 20, 10, 30}.Arc(10, 250), 0.3);
  EllipseFitResult fit;
  const double error = fit.FitEllipse(arc, 1);
  ASSERT_TRUE(fit.valid);
  // The arc is centred on the origin, so an error well above zero shows that the fit's noise is
  // not hidden there.
  EXPECT_GT(error, 0.1);
  // The shifts put the origin inside the ellipse and outside it, and two of them make the mean
  // coordinate negative or mix the signs.
  for (const Point2d shift : {Point2d{1, 1}, Point2d{50, 40}, Point2d{-60, -80}, Point2d{900, -300}}) {
    std::vector<Point2d> moved;
    for (const Point2d point : arc)
      moved.push_back(point + shift);
    EllipseFitResult movedFit;
    EXPECT_NEAR(movedFit.FitEllipse(moved, 1), error, 1e-6 * error) << shift.x;
    EXPECT_THAT(movedFit.centre, IsNearPoint(fit.centre + shift, 1e-6));
  }
}

TEST(SmallMatrix, GivesTheRealEigenvalues) {
  using testing::DoubleNear;
  // The matrix is triangular, so its eigenvalues are the diagonal entries 1, 2 and 3.
  CDenseMatrix m(Matrix3x3{1, 5, 7, 0, 2, 4, 0, 0, 3}, 3, 3);
  EXPECT_THAT(CubicEigenvalues(m),
              testing::UnorderedElementsAre(DoubleNear(1, 1e-7), DoubleNear(2, 1e-7), DoubleNear(3, 1e-7)));
  EXPECT_NEAR(RefineLeastEigenvalue(m, CubicEigenvalues(m)), 1, 1e-14);
  // The determinant becomes 6e270, and squaring a term of that size would overflow, hence the
  // scaled variant. It puts the largest eigenvalue first.
  ScaleVector(m.Elements(), 1e90, m.Elements());
  EXPECT_NEAR(CubicEigenvaluesScaled(m)[0], 3e90, 1e83);
  // The other two eigenvalues are the complex pair i and -i, for which zeros are returned.
  EXPECT_THAT(CubicEigenvalues({Matrix3x3{0, -1, 0, 1, 0, 0, 0, 0, 2}, 3, 3}),
              testing::ElementsAre(DoubleNear(2, 1e-7), 0, 0));
}

TEST(SmallMatrix, GaussJordanPivotsAndRefusesAZeroColumn) {
  CDenseMatrix inverse;
  // The first pivot is zero, so this succeeds only if rows are exchanged.
  EXPECT_TRUE(InvertGaussJordan({std::array{0.0, 2.0, 4.0, 0.0}, 2, 2}, inverse));
  EXPECT_FALSE(InvertGaussJordan({std::array{1.0, 0.0, 2.0, 0.0}, 2, 2}, inverse));
  // Still the inverse from the first call: the failed one has left its output alone.
  EXPECT_TRUE(VectorsNearlyEqual(inverse.Elements(), std::array{0.0, 0.25, 0.5, 0.0}, 0));
}

}  // namespace
}  // namespace qvl::cal::geomfit
