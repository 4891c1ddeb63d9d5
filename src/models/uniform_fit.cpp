#include "models/uniform_fit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

// The pixels lie on a line when their scatter's determinant is below this part of its squared trace.
constexpr double kCollinearity = 1e-12;

// Below this, x^2 and y^2 of the pixels are too nearly proportional to tell the two scales apart.
constexpr double kMinimumIndependence = 0.05;

// Moves the points' centroid to the origin and scales them into [-1, 1].
struct Normalization {
  explicit Normalization(std::span<const Point2d> points)
      : mean(std::accumulate(points.begin(), points.end(), Point2d{}) / static_cast<double>(points.size())) {
    for (const Point2d& point : points)
      extent = std::max({extent, std::abs(point.x - mean.x), std::abs(point.y - mean.y)});
  }

  Point2d operator()(Point2d point) const { return (point - mean) / extent; }

  Point2d mean;
  double extent = 0;
};

// Sums over the normalised pixels (x, y) and their world points w.
struct Moments {
  double xx = 0, xy = 0, yy = 0;
  double xxxx = 0, xxyy = 0, yyyy = 0;
  double wwxx = 0, wwyy = 0;  // |w|^2 x^2 and |w|^2 y^2
  Point2d wx, wy;

  void Add(Point2d pixel, Point2d w) {
    const double x2 = Square(pixel.x);
    const double y2 = Square(pixel.y);
    xx += x2;
    xy += pixel.x * pixel.y;
    yy += y2;
    xxxx += x2 * x2;
    xxyy += x2 * y2;
    yyyy += y2 * y2;
    wwxx += SquaredLength(w) * x2;
    wwyy += SquaredLength(w) * y2;
    wx += w * pixel.x;
    wy += w * pixel.y;
  }

  double ScatterDeterminant() const { return xx * yy - Square(xy); }
  bool AreCollinear() const { return ScatterDeterminant() <= kCollinearity * Square(xx + yy); }
};

// A rotation keeps lengths, so |w|^2 = p x^2 + q y^2 with p and q the squared scales.
Point2d FitSquaredScales(const Moments& m) {
  if (m.AreCollinear()) {
    const double common = (m.wwxx + m.wwyy) / (m.xxxx + 2 * m.xxyy + m.yyyy);
    return {common, common};
  }
  const double determinant = m.xxxx * m.yyyy - Square(m.xxyy);
  if (determinant >= kMinimumIndependence * m.xxxx * m.yyyy)
    return Point2d{m.wwxx * m.yyyy - m.wwyy * m.xxyy, m.wwyy * m.xxxx - m.wwxx * m.xxyy} / determinant;

  // The corners of an upright rectangle, for one. The columns of the general linear fit have the scales too.
  const Point2d xColumn = (m.wx * m.yy - m.wy * m.xy) / m.ScatterDeterminant();
  const Point2d yColumn = (m.wy * m.xx - m.wx * m.xy) / m.ScatterDeterminant();
  return {SquaredLength(xColumn), SquaredLength(yColumn)};
}

}  // namespace

std::optional<PlanarTransformPair> FitUniformTransform(std::span<const Point2d> pixels,
                                                       std::span<const Point2d> world) {
  if (pixels.empty())
    return std::nullopt;
  const Normalization pixelFrame(pixels);
  const Normalization worldFrame(world);
  if (pixelFrame.extent == 0 || worldFrame.extent == 0)
    return std::nullopt;

  Moments moments;
  for (size_t i = 0; i < pixels.size(); ++i)
    moments.Add(pixelFrame(pixels[i]), worldFrame(world[i]));
  const bool keepsOrientation = moments.AreCollinear() || Cross(moments.wx, moments.wy) > 0;
  const Point2d squared = FitSquaredScales(moments);
  if (!keepsOrientation || !(squared.x > 0 && squared.y > 0))
    return std::nullopt;
  const Point2d scale = {std::sqrt(squared.x), std::sqrt(squared.y)};

  // The rotation that best turns the scaled pixels onto the world points.
  const Point2d turn = {scale.x * moments.wx.x + scale.y * moments.wy.y,
                        scale.y * moments.wy.x - scale.x * moments.wx.y};
  if (!(Length(turn) > 0))
    return std::nullopt;
  const auto [c, s] = turn / Length(turn);
  const auto [scaleX, scaleY] = scale * (worldFrame.extent / pixelFrame.extent);

  PlanarTransform2x3 forward = {c * scaleX, s * scaleY, 0, -s * scaleX, c * scaleY, 0};
  const auto [tx, ty] = worldFrame.mean - ApplyPlanarTransform(forward, pixelFrame.mean);
  forward.m02 = tx;
  forward.m12 = ty;

  // The inverse of the rotation and the scales, which takes c^2 + s^2 as exactly 1.
  const PlanarTransform2x3 inverse = {c / scaleX, -s / scaleX, -(c / scaleX * tx - s / scaleX * ty),
                                      s / scaleY, c / scaleY,  -(s / scaleY * tx + c / scaleY * ty)};
  return PlanarTransformPair{forward, inverse};
}

}  // namespace qvl::cal
