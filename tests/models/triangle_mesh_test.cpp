#include "models/mesh/triangle_mesh.h"

#include <gmock/gmock.h>
#include <qvl/qvl.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include "models/mesh/delaunay.h"
#include "models/mesh/nearest_point_index.h"
#include "numeric/point_set.h"
#include "support/scene.h"

namespace qvl::cal {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Points = std::vector<Point2d>;

// The mesh rounds points that span exactly this range to themselves.
constexpr double kExtent = 55108;

Points Lattice(int rows, int columns, double step) {
  Points points;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      points.push_back({column * step, row * step});
  return points;
}

Points Scattered(int count, uint64_t seed) {
  test::RandomSource random(seed);
  Points points = {{0, 0}, {kExtent, kExtent}};
  while (std::ssize(points) < count)
    points.push_back({std::floor(random.Uniform(1, kExtent)), std::floor(random.Uniform(1, kExtent))});
  return points;
}

CTriangleMesh Triangulated(const Points& points) {
  CTriangleMesh mesh;
  EXPECT_TRUE(mesh.BuildTriangleMesh(points));
  mesh.BuildMeshTriangles();
  return mesh;
}

// Empty circles, and triangles that fill the convex hull exactly and use every point.
void ExpectDelaunay(const Points& points) {
  const CTriangleMesh mesh = Triangulated(points);
  double area = 0;
  int64_t intruders = 0;
  for (const auto& [a, b, c] : mesh.triangles()) {
    const double orientation = Orientation(points[a], points[b], points[c]);
    area += std::abs(orientation);
    for (const Point2d point : points)
      intruders += InCircle(points[a], points[b], points[c], point) * orientation > 0;
  }
  const std::vector<int64_t> hull = ConvexHull(points);
  for (size_t i = 2; i < hull.size(); ++i)
    area -= Orientation(points[hull[0]], points[hull[i - 1]], points[hull[i]]);
  EXPECT_EQ(intruders, 0);
  EXPECT_EQ(area, 0);
  EXPECT_EQ(mesh.triangles().size(), 2 * points.size() - 2 - mesh.GetMeshBoundary().size());
}

TEST(TriangleMesh, InCircleIsExactOverTheWholeRange) {
  const Point2d a{0, 0}, b{kExtent, 0}, c{kExtent, kExtent};
  EXPECT_EQ(InCircle(a, b, c, {0, kExtent}), 0);
  EXPECT_EQ(InCircle(a, b, c, {1, kExtent}), 1);
  EXPECT_EQ(InCircle(a, c, b, {1, kExtent}), -1);
  EXPECT_EQ(InCircle(a, b, {kExtent / 2, 1}, {0, kExtent}), -1);
}

TEST(TriangleMesh, IsDelaunayOnScatteredAndOnCocircularPoints) {
  for (int count = 3; count < 200; count += 1 + count / 4)
    ExpectDelaunay(Scattered(count, count));

  // Subsets of a lattice are full of collinear and cocircular points.
  const Points lattice = Lattice(8, 24, kExtent / 23);
  ExpectDelaunay(lattice);
  test::RandomSource random(1);
  for (double share = 0.05; share < 1; share += 0.05) {
    Points subset = {lattice.front(), lattice.back(), lattice[23]};
    for (size_t i = 1; i + 1 < lattice.size(); ++i)
      if (i != 23 && random.Uniform(0, 1) < share)
        subset.push_back(lattice[i]);
    ExpectDelaunay(subset);
  }
}

// The triangles read off each vertex's neighbours from the one after its widest gap: every consecutive pair,
// the closing pair only when it turns less than half a turn, and at a vertex on a straight stretch of the
// boundary, whose gap is exactly half a turn, the pairs from its second neighbour on.
std::vector<MeshTriangle> TrianglesRoundEachVertex(const CVertexNeighbourTable& table) {
  std::vector<MeshTriangle> triangles;
  for (MeshVertex v = 0; v < table.size(); ++v) {
    std::vector<MeshVertex> list = table.Neighbours(v);
    const size_t n = list.size();
    if (n < 2)
      continue;
    size_t widest = 0;
    for (size_t j = 1; j < n; ++j)
      if (table.BoundaryAngle(v, list[(j + 1) % n], list[j]) >
          table.BoundaryAngle(v, list[(widest + 1) % n], list[widest]))
        widest = j;
    std::rotate(list.begin(), list.begin() + (widest + 1) % n, list.end());
    const auto emit = [&](MeshVertex a, MeshVertex b) {
      if (a > v && b > v)
        triangles.push_back({v, std::min(a, b), std::max(a, b)});
    };
    const bool straight = table.Orientation(v, list[0], list[1]) == 0;
    for (size_t j = straight ? 1 : 0; j + 1 < n; ++j)
      emit(list[j], list[j + 1]);
    if (straight || table.Orientation(v, list[0], list[n - 1]) > 0)
      emit(list[n - 1], list[0]);
    if (straight && table.Orientation(v, list[1], list[0]) > 0)
      emit(list[0], list[1]);
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

// Each vertex's triangles are found by their edges wherever its list begins, which gives the same ones.
TEST(TriangleMesh, ListsTheTrianglesThatCloseRoundEachVertex) {
  std::vector<Points> sets = {Lattice(8, 24, kExtent / 23)};
  for (int count = 3; count < 200; count += 1 + count / 4)
    sets.push_back(Scattered(count, count));
  for (const Points& points : sets) {
    CVertexNeighbourTable table(points);
    Triangulate(table);
    std::vector<MeshTriangle> listed = Triangulated(points).triangles();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, TrianglesRoundEachVertex(table)) << points.size() << " points";
  }
}

TEST(TriangleMesh, CollinearPointsHaveNoTrianglesAndNoClosedBoundary) {
  for (const int count : {3, 4, 9}) {
    CTriangleMesh mesh = Triangulated(Lattice(count, 1, 1));
    EXPECT_THAT(mesh.triangles(), IsEmpty());
    EXPECT_FALSE(mesh.TrimMeshBoundary(160));
  }
}

TEST(TriangleMesh, RefusesOverlappingAndNonFinitePoints) {
  CTriangleMesh mesh;
  EXPECT_FALSE(mesh.BuildTriangleMesh(Points{{0, 0}, {1000, 0}, {0, 1000}, {0.001, 0}}));
  EXPECT_FALSE(mesh.BuildTriangleMesh(Points{{0, 0}, {1, 0}, {0, NAN}}));
  EXPECT_FALSE(mesh.BuildTriangleMesh(Points{{-1e308, 0}, {1e308, 0}, {0, 1}}));
  EXPECT_THAT(mesh.GetMeshBoundary(), IsEmpty());
}

TEST(TriangleMesh, TrimmingFollowsASideThatBendsInwards) {
  Points points = Lattice(3, 3, 10);
  points[1].y = 1;
  CTriangleMesh mesh = Triangulated(points);
  EXPECT_EQ(mesh.GetMeshBoundary().size(), 7);
  EXPECT_TRUE(mesh.TrimMeshBoundary(160));
  EXPECT_THAT(mesh.GetMeshBoundary(), ElementsAre(points[0], points[1], points[2], points[5], points[8],
                                                  points[7], points[6], points[3]));
}

TEST(TriangleMesh, LocatesEveryInnerPointAndNoOuterOne) {
  Points points = Scattered(60, 7);
  points.insert(points.end(), {{kExtent, 0}, {0, kExtent}});
  const CTriangleMesh mesh = Triangulated(points);
  const NearestPointIndex index(points);
  test::RandomSource random(2);
  int64_t walks = 0;
  for (int i = 0; i < 2000; ++i) {
    const Point2d query{random.Uniform(-0.2, 1.2) * kExtent, random.Uniform(-0.2, 1.2) * kExtent};
    const int64_t nearest = index.FindNearest(query);
    ASSERT_TRUE(std::none_of(points.begin(), points.end(), [&](Point2d point) {
      return SquaredLength(point - query) < SquaredLength(points[nearest] - query);
    }));
    const TriangleLocation location = mesh.WalkToTriangle(query, nearest);
    ASSERT_EQ(location.inside, std::min(query.x, query.y) > 0 && std::max(query.x, query.y) < kExtent);
    walks += location.inside && !mesh.LocateTriangleAtVertex(query, nearest).inside;
  }
  EXPECT_GT(walks, 0);
}

// The plain search: over the points sorted by y, from the first when the query lies below them all, from the
// last when above, else outwards from the query's place in both directions by turns; a direction ends at the
// first point whose squared y distance exceeds the best squared distance found.
double ScannedSquaredDistance(Points order, Point2d query) {
  std::sort(order.begin(), order.end(), [](Point2d a, Point2d b) { return a.y < b.y; });
  const int64_t count = std::ssize(order);
  double best = std::numeric_limits<double>::infinity();
  // Whether the scan goes on past point i.
  const auto visit = [&](int64_t i) {
    if (i < 0 || i >= count || (order[i].y - query.y) * (order[i].y - query.y) > best)
      return false;
    best = std::min(best, SquaredLength(order[i] - query));
    return true;
  };
  if (query.y < order.front().y) {
    for (int64_t i = 0; visit(i); ++i) {
    }
  } else if (query.y > order.back().y) {
    for (int64_t i = count - 1; visit(i); --i) {
    }
  } else {
    int64_t up =
        std::lower_bound(order.begin(), order.end(), query, [](Point2d a, Point2d b) { return a.y < b.y; }) -
        order.begin();
    int64_t down = up - 1;
    for (bool upward = true, downward = true; upward || downward;) {
      upward = upward && visit(up++);
      downward = downward && visit(down--);
    }
  }
  return best;
}

// The tree finds a point exactly as near as the plain search does. Which of equally near points either
// finds is not asked: lattices, repeated rows and queries halfway between points make many such ties.
TEST(NearestPointIndex, FindsAPointExactlyAsNearAsTheScanOfThePointsSortedByY) {
  test::RandomSource random(11);
  Points jittered = Lattice(12, 17, 10), rows;
  for (Point2d& point : jittered)
    point += {random.Uniform(-3, 3), random.Uniform(-3, 3)};
  for (int i = 0; i < 300; ++i)
    rows.push_back({random.Uniform(-1e6, 1e6), std::floor(random.Uniform(0, 8)) * 1e5});
  Points far = Scattered(200, 5);
  for (Point2d& point : far)
    point = 1e-3 * point + Point2d{-4e7, 9e6};
  for (const Points& points :
       {Lattice(12, 17, 10), jittered, rows, far, Points{{3, 4}}, Points{{1, 1}, {1, 1}}}) {
    const NearestPointIndex index(points);
    const BoundingBox box = BoundingBoxOf(points);
    const Point2d size = box.Size() + Point2d{1, 1};
    for (int i = 0; i < 3000; ++i) {
      Point2d query =
          box.low + Point2d{random.Uniform(-0.3, 1.3) * size.x, random.Uniform(-0.3, 1.3) * size.y};
      if (i % 3 == 0)
        query = {5 * std::round(query.x / 5), 5 * std::round(query.y / 5)};
      ASSERT_EQ(SquaredLength(points[index.FindNearest(query)] - query),
                ScannedSquaredDistance(points, query))
          << query.x << ", " << query.y;
    }
  }
}

TEST(TriangleMesh, SearchHelpersFindAUsableTriangleNearAPoint) {
  const Points source = Lattice(3, 3, 10);
  Points target = source;
  target[0] = {-2, -2};
  CTriangleMesh mesh = Triangulated(source);
  mesh.ComputeTriangleMaps(source, target);
  EXPECT_NEAR(mesh.FindNearestTriangleMap({1, 0}).MapPoint({1, 0}).x, -0.8, 1e-12);
  EXPECT_EQ(mesh.FindNearestTriangleMap({19, 18}).MapPoint({19, 18}), (Point2d{19, 18}));

  // The two nearest neighbours are in line with the vertex.
  const auto pair = mesh.FindNearestNeighbourPair({10.5, -30}, 1);
  ASSERT_TRUE(pair);
  EXPECT_NE(Orientation(source[(*pair)[0]], source[(*pair)[1]], source[(*pair)[2]]), 0);
}

TEST(TriangleMesh, RowSpansCoverEachRowWithTheTrianglesItCrosses) {
  Points points = Lattice(4, 5, 10);
  points[6] += {3.3, -2.1};
  points[12] += {-4, 4};
  CTriangleMesh mesh = Triangulated(points);
  ASSERT_TRUE(mesh.FindLeftSide());
  for (int64_t row = 0; row <= 30; ++row) {
    int64_t column = 0;
    for (const RowSpan& span : mesh.ComputeRowSpans(row)) {
      const auto [a, b, c] = mesh.triangles()[span.triangle];
      const double sense = Orientation(points[a], points[b], points[c]) > 0 ? 1 : -1;
      for (; column < span.endColumn; ++column) {
        const Point2d p{column + 0.5, static_cast<double>(row)};
        EXPECT_GE(std::min({sense * Orientation(points[a], points[b], p),
                            sense * Orientation(points[b], points[c], p),
                            sense * Orientation(points[c], points[a], p)}),
                  -1e-9);
      }
    }
    EXPECT_EQ(column, 40);
  }
}

TEST(TriangleMesh, RowSpansEndWithTheFirstTriangleThatReachesTheBottomRightCorner) {
  Points points = Lattice(3, 3, 10);
  // The right side leans out beyond the bottom right corner's column, past a point just inside it.
  points[2].x += 0.6;
  points[5].y = 2;
  points[8].y += 0.3;
  CTriangleMesh mesh = Triangulated(points);
  ASSERT_TRUE(mesh.FindLeftSide());
  for (int64_t row = 0; row <= 20; ++row) {
    const std::vector<RowSpan> spans = mesh.ComputeRowSpans(row);
    ASSERT_FALSE(spans.empty());
    EXPECT_GE(spans.back().endColumn, 20) << row;
    for (size_t i = 0; i + 1 < spans.size(); ++i)
      EXPECT_LT(spans[i].endColumn, 20) << row;
  }
}

// The rows of the left corners take the triangles along the top and bottom sides, even where a side leaves
// the row at once.
TEST(TriangleMesh, RowSpansOfTheLeftCornersFollowTheTopAndBottomSides) {
  const Points points = {{0, 0},   {10, 0.262}, {20, 0.524}, {0, 10},   {10, 10},
                         {19, 10}, {0, 20},     {10, 20},    {19.8, 20}};
  CTriangleMesh mesh = Triangulated(points);
  ASSERT_TRUE(mesh.FindLeftSide());
  for (const auto& [row, side] :
       {std::pair<int64_t, std::array<MeshVertex, 3>>{0, {0, 1, 2}}, {20, {6, 7, 8}}}) {
    const std::vector<RowSpan> spans = mesh.ComputeRowSpans(row);
    ASSERT_EQ(spans.size(), 2) << row;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(spans[i].endColumn, 10 * (i + 1)) << row;
      const MeshTriangle& triangle = mesh.triangles()[spans[i].triangle];
      for (const MeshVertex end : {side[i], side[i + 1]})
        EXPECT_NE(std::find(triangle.begin(), triangle.end(), end), triangle.end()) << row;
    }
  }
}

// The indices of a grid stored row by row, in a clockwise spiral from its first point.
std::vector<int64_t> Spiral(int rows, int columns) {
  std::vector<int64_t> order;
  for (int top = 0, left = 0, bottom = rows - 1, right = columns - 1; top <= bottom && left <= right;
       ++top, ++left, --bottom, --right) {
    for (int c = left; c <= right; ++c)
      order.push_back(top * columns + c);
    for (int r = top + 1; r <= bottom; ++r)
      order.push_back(r * columns + right);
    for (int c = right - 1; c >= left && top < bottom; --c)
      order.push_back(bottom * columns + c);
    for (int r = bottom - 1; r > top && left < right; --r)
      order.push_back(r * columns + left);
  }
  return order;
}

Points Pixels(const test::Scene& scene) {
  const test::PointPairs pairs = scene.GridPoints().WithNoise(0.1);
  Points points;
  for (int64_t i = 0; i < pairs.size(); ++i)
    points.push_back({pairs.pixelX[i], pairs.pixelY[i]});
  return points;
}

TEST(TriangleMesh, OrdersAViewedGridAsAClockwiseSpiral) {
  const test::GridLayout grids[] = {{2, 2}, {2, 5}, {3, 3},   {3, 4},        {7, 3},
                                    {4, 4}, {6, 9}, {15, 20}, {8, 6, 15, 30}};
  const test::SceneSetup views[] = {{},
                                    {.distortion = 0.4, .tiltDegrees = 20, .rollDegrees = 15},
                                    {.distortion = -0.2, .tiltDegrees = 45, .rollDegrees = -10},
                                    {.tiltDegrees = 60, .tiltAxisDegrees = 20, .rollDegrees = -20}};
  for (const test::GridLayout& grid : grids) {
    for (test::SceneSetup view : views) {
      SCOPED_TRACE(testing::Message() << grid.rows << " x " << grid.columns << ", tilt " << view.tiltDegrees);
      view.grid = grid;
      EXPECT_EQ(Triangulated(Pixels(test::Scene(view))).OrderMeshPointsAsGrid(grid.rows, grid.columns),
                Spiral(grid.rows, grid.columns));
    }
  }
}

TEST(TriangleMesh, OrdersATurnedGridAlongItsColumnsAndRefusesOtherShapes) {
  const Points points = Lattice(4, 3, 10);
  EXPECT_THAT(Triangulated(points).OrderMeshPointsAsGrid(3, 4),
              ElementsAre(9, 6, 3, 0, 1, 2, 5, 8, 11, 10, 7, 4));
  EXPECT_THAT(Triangulated(points).OrderMeshPointsAsGrid(2, 6), IsEmpty());
  EXPECT_THAT(Triangulated(points).OrderMeshPointsAsGrid(4, 4), IsEmpty());
  EXPECT_THAT(Triangulated(Scattered(30, 3)).OrderMeshPointsAsGrid(5, 6), IsEmpty());
}

TEST(TriangleMesh, RefusesAGridWithAPointTooMany) {
  // Each stray would take the place of a point of the grid: the middle one, one of a side, or one of the
  // inner ring.
  const struct {
    int rows, columns;
    Point2d stray;
  } cases[] = {{3, 3, {4, 6}}, {3, 3, {16, 6}}, {3, 3, {35, 10}}, {5, 5, {4, 6}}, {5, 5, {16, 6}}};
  for (const auto& [rows, columns, stray] : cases) {
    SCOPED_TRACE(testing::Message() << rows << " x " << columns << ", stray at " << stray.x << ", "
                                    << stray.y);
    Points points = Lattice(rows, columns, 10);
    points.push_back(stray);
    EXPECT_THAT(Triangulated(points).OrderMeshPointsAsGrid(rows, columns), IsEmpty());
    points.pop_back();
    EXPECT_EQ(Triangulated(points).OrderMeshPointsAsGrid(rows, columns), Spiral(rows, columns));
  }
}

}  // namespace
}  // namespace qvl::cal
