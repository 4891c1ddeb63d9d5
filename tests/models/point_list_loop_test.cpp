#include "models/point_list_loop.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qvl::cal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Refuses x < 0; answers an infinity at x = 1 and a NaN at x = 2; doubles x elsewhere. At x = 3 the direction
// that it answers is NaN.
std::optional<Point2d> Convert(Point2d point) {
  if (point.x < 0)
    return std::nullopt;
  if (point.x == 1)
    return Point2d{kInfinity, point.y};
  if (point.x == 2)
    return Point2d{point.x, kNan};
  return Point2d{2 * point.x, point.y};
}

std::optional<DirectedPoint> ConvertDirected(DirectedPoint source) {
  const std::optional<Point2d> point = Convert(source.point);
  if (!point)
    return std::nullopt;
  return DirectedPoint{*point, source.point.x == 3 ? Point2d{kNan, 0} : source.direction};
}

// A point is answered only when all that is written of it is finite; the refusals for that alone are told
// apart from the kernel's own.
TEST(PointListLoop, RefusesAPointWhoseWrittenValuesAreNotAllFinite) {
  const std::vector<double> x = {-1, 0, 1, 2, 3, 4}, y(x.size(), 5), angles(x.size(), 30);
  constexpr double kNo = kUnconvertible;
  const struct {
    const char* name;
    bool writesPoints;
    bool writesAngles;
    std::vector<double> x, y, angles;
    int64_t refused, notFinite;
  } cases[] = {
      {"points", true, false, {kNo, 0, kNo, kNo, 6, 8}, {kNo, 5, kNo, kNo, 5, 5}, {}, 3, 2},
      {"points and angles",
       true,
       true,
       {kNo, 0, kNo, kNo, kNo, 8},
       {kNo, 5, kNo, kNo, kNo, 5},
       {kNo, 30, kNo, kNo, kNo, 30},
       4,
       3},
      // What is not written does not count.
      {"angles", false, true, {}, {}, {kNo, 30, 30, 30, kNo, 30}, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> toX(x.size()), toY(x.size()), toAngles(x.size());
    int64_t notFinite = 0;
    const PointListJob job{.count = std::ssize(x),
                           .sourceX = x.data(),
                           .sourceY = y.data(),
                           .sourceAngle = angles.data(),
                           .destinationX = c.writesPoints ? toX.data() : nullptr,
                           .destinationY = c.writesPoints ? toY.data() : nullptr,
                           .destinationAngle = c.writesAngles ? toAngles.data() : nullptr,
                           .nonFiniteCount = &notFinite};
    EXPECT_EQ(ConvertPointList(job, Convert, ConvertDirected), c.refused);
    EXPECT_EQ(notFinite, c.notFinite);
    if (c.writesPoints) {
      EXPECT_EQ(toX, c.x);
      EXPECT_EQ(toY, c.y);
    }
    if (c.writesAngles) {
      EXPECT_THAT(toAngles, testing::Pointwise(testing::DoubleNear(1e-12), c.angles));
    }
  }
}

}  // namespace
}  // namespace qvl::cal
