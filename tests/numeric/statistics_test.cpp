/*
 * Pins the statistics and point set functions to small inputs whose results can be worked out by
 * hand.
 */
#include "numeric/statistics.h"

#include <gmock/gmock.h>

#include <vector>

#include "numeric/point_set.h"

namespace qvl::cal {
namespace {

using testing::ElementsAre;

TEST(Statistics, SummarisesSamplesAndMarksTheirAbsence) {
  StatisticsAccumulator statistics = ComputeStatistics(std::vector<double>{2, 4, 9});
  // The variance divides by the count less one: (9 + 1 + 16) / 2 = 13. The last field is the sum
  // of squares, 4 + 16 + 81.
  EXPECT_THAT(statistics, testing::FieldsAre(5, 15, 2, 9, 3, 13, std::sqrt(13), 101));
  // Without a reset the sums carry on: (15 + 1) / 4 = 4.
  statistics.BeginStatistics(/*reset=*/false);
  statistics.AddStatisticsValue(1);
  statistics.FinishStatistics();
  EXPECT_EQ(statistics.mean, 4);
  EXPECT_THAT(ComputeStatistics({}), testing::FieldsAre(0, 0, -1.7e307, 1.7e307, 0, 0, 0, 0));
}

TEST(Statistics, FindsTheMostUniformWindow) {
  std::vector<double> samples = {500, 1, 101, 3, 40, 100, 9, 102, 20, 900};
  EXPECT_EQ(ComputeWindowedStatistics(samples, 10, WindowDistance::Absolute).count, 10);
  EXPECT_EQ(samples.front(), 500);
  // 100, 101 and 102 span 2, where 1, 3 and 9 span 8.
  EXPECT_EQ(ComputeWindowedStatistics(samples, 3, WindowDistance::Absolute).mean, 101);

  // From 100, the nearer sample is 60 by difference and 150 by ratio.
  samples = {1, 60, 100, 150, 1e4};
  EXPECT_EQ(ComputeWindowedStatistics(samples, 2, WindowDistance::Ratio).mean, 125);
}

TEST(PointSet, RepeatedPointsDoNotHideABend) {
  EXPECT_TRUE(ArePointsCollinear(std::vector<Point2d>{{0, 0}, {1, 2}, {1, 2}, {0, 0}, {3, 6}}));
  EXPECT_FALSE(ArePointsCollinear(std::vector<Point2d>{{0, 0}, {1, 2}, {1, 2}, {3, 5}}));
}

TEST(PointSet, TheHullHasOnlyCorners) {
  const std::vector<Point2d> points = {{1, 1}, {2, 0}, {0, 2}, {1, 0}, {0, 0}, {2, 2}};
  // The indices run counterclockwise from (0, 0). (1, 0) lies on an edge and (1, 1) inside, so
  // neither appears.
  EXPECT_THAT(ConvexHull(points), ElementsAre(4, 1, 5, 2));
}

}  // namespace
}  // namespace qvl::cal
