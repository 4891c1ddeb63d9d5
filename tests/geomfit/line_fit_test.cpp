/*
 * Checks straight-line fits to lists of points, and the index ranges that pick which points take
 * part. The expected values follow from small point sets built in the tests, so no reference data
 * is read. The fit tests look at both results of a call: the value it returns, which is an error
 * size or a failure code, and the fields it leaves in the result object.
 */
#include "geomfit/line_fit.h"

#include <numbers>

#include "shapes.h"

namespace qvl::cal::geomfit {
namespace {

TEST(PointRange, SelectsRunsThatMayWrap) {
  std::vector<Point2d> points;
  for (double x = 0; x < 8; ++x)
    points.push_back({x, 0});
  // The numbers are first index, last index and step, over 8 points. {5, 2, 2} takes 5 and 7, then
  // starts afresh at 0 instead of carrying on at 1; {4, 4, 2} goes once round and takes index 4
  // twice. A last index of -1 means the final point, and the huge step must not overflow.
  const std::pair<PointRange, std::vector<double>> cases[] = {{{1, -1, 3}, {1, 4, 7}},
                                                              {{5, 2, 1}, {5, 6, 7, 0, 1, 2}},
                                                              {{5, 2, 2}, {5, 7, 0, 2}},
                                                              {{4, 4, 2}, {4, 6, 0, 2, 4}},
                                                              {{1, 5, INT64_MAX}, {1}}};
  for (const auto& [range, expected] : cases) {
    const PointSample sample = SamplePoints(points, std::nullopt, 1, range).value();
    std::vector<double> selected;
    for (const WeightedPoint& point : sample.points)
      selected.push_back(std::round(sample.centroid.x + point.offset.x));
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(CountRangePoints(points, range), std::ssize(expected));
  }
}

TEST(LineFit, FailsOnInputThatItCannotUse) {
  std::vector<Point2d> points = {{0, 0}, {1, 1}, {2, 2}};
  LineFitResult line;
  EXPECT_NEAR(line.FitLine(points, 1), 0, 1e-15);
  EXPECT_DOUBLE_EQ(line.theta, -std::numbers::pi / 4);

  // With three points the valid indices are 0 to 2, so 3 fails at either end. -2 fails although -1
  // is accepted as a last index, and so does a step of 0.
  for (const PointRange range : {PointRange{-1, 2}, {3, 1}, {0, 3}, {0, -2}, {0, 2, 0}})
    EXPECT_EQ(line.FitLine(points, 1, range), kFailedFit);
  EXPECT_EQ(line.FitLine({}, 1), kFailedFit);
  EXPECT_EQ(line.FitLine(points, 0), kFailedFit);
  EXPECT_EQ(line.FitLineWeighted(points, std::vector{1.0, 1.0}, 1), kFailedFit);
  EXPECT_EQ(line.FitLineWeighted(points, std::vector(3, 0.0), 1), kZeroTotalWeight);
  EXPECT_EQ(line.error, kFailedFit);
  points[1].y = NAN;
  EXPECT_EQ(line.FitLine(points, 1), kFailedFit);
  EXPECT_FALSE(line.valid);
}

TEST(LineFit, RecoversLinesInEveryDirectionFarFromTheOrigin) {
  const Point2d origin{-3e6, 1e6};
  for (const double degrees : {0, 30, 90, 135}) {
    const Point2d along{std::cos(DegreesToRadians(degrees)), std::sin(DegreesToRadians(degrees))};
    const Point2d across{-along.y, along.x};
    // The offsets +1, -1, -1, +1 at 0, 10, 20 and 30 sum to zero and have no slope, so the best
    // line runs exactly through the origin point. Each point lies 1 away from it, which the scale
    // of 4 turns into 0.25.
    const std::vector points = {origin + across, origin + 10 * along - across, origin + 20 * along - across,
                                origin + 30 * along + across};
    LineFitResult line;
    EXPECT_NEAR(line.FitLine(points, 4), 0.25, 1e-9);
    EXPECT_TRUE(line.valid);
    EXPECT_THAT(line.firstEnd, IsNearPoint(origin / 4, 1e-8));
    EXPECT_THAT(line.lastEnd, IsNearPoint((origin + 30 * along) / 4, 1e-8));
    EXPECT_NEAR(Dot(line.normal, line.lastEnd), line.rho, 1e-8);
  }
}

TEST(LineFit, WeighsPointsAndPartsCoincidentEndsOnlyWithoutWeights) {
  // The outlier at y = 50 has weight 0 and must not move the line. The first and last points
  // coincide: the weighted fit leaves the ends equal, the plain one sets them 1 apart.
  const std::vector<Point2d> points = {{0, 2}, {5, 2}, {3, 50}, {0, 2}};
  LineFitResult line;
  EXPECT_NEAR(line.FitLineWeighted(points, std::vector<double>{1, 2, 0, 1}, 1), 0, 1e-15);
  EXPECT_NEAR(std::abs(line.rho), 2, 1e-15);
  EXPECT_EQ(line.firstEnd, line.lastEnd);
  line.FitLine(points, 1);
  EXPECT_NEAR(Length(line.lastEnd - line.firstEnd), 1, 1e-14);
  EXPECT_NEAR(Dot(line.normal, line.lastEnd), line.rho, 1e-14);
}

}  // namespace
}  // namespace qvl::cal::geomfit
