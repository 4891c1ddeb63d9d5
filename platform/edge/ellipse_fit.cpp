#include "platform/edge/ellipse_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace qvl::edge {
namespace {

constexpr size_t kUnknowns = 5;
constexpr int kMaximumRefits = 12;

// A point lies on the ellipse when it is within half a pixel of it, or 1 % of the major axis if that is more.
constexpr double kTolerancePixels = 0.5;
constexpr double kTolerancePerAxis = 0.01;

// While most points are further off than that, the ellipse is being pulled aside: keep those within this
// multiple of the median distance, and it moves towards the majority.
constexpr double kKeptMedians = 2;

struct Offset {
  double x, y;
};

// (1 + a) x^2 + (1 - a) y^2 + 2 b x y + 2 d x + 2 e y + f = 0. Fixing the trace keeps the fit the same under
// rotation, and excludes no ellipse.
struct Conic {
  double a, b, d, e, f;

  // To first order: the equation's value over its gradient.
  double Distance(Offset p) const {
    const double halfGradientX = (1 + a) * p.x + b * p.y + d;
    const double halfGradientY = b * p.x + (1 - a) * p.y + e;
    const double value = (halfGradientX + d) * p.x + (halfGradientY + e) * p.y + f;
    return std::abs(value) /
           (2 * std::sqrt(halfGradientX * halfGradientX + halfGradientY * halfGradientY) + 1e-12);
  }

  std::optional<EllipseFit> AsEllipse() const {
    const double determinant = 1 - a * a - b * b;
    const double x = (b * e - (1 - a) * d) / determinant;
    const double y = (b * d - (1 + a) * e) / determinant;
    const double depth = -(d * x + e * y + f);
    if (!(determinant > 0 && depth > 0))
      return std::nullopt;
    return EllipseFit{.centreX = x, .centreY = y, .majorAxis = 2 * std::sqrt(depth / (1 - std::hypot(a, b)))};
  }
};

// Solves the normal equations by elimination; being positive definite, they need no pivoting.
std::optional<Conic> FitConic(std::span<const Offset> points) {
  std::array<std::array<double, kUnknowns + 1>, kUnknowns> system = {};
  for (const auto [x, y] : points) {
    const std::array<double, kUnknowns + 1> terms = {x * x - y * y, 2 * x * y, 2 * x,
                                                     2 * y,         1,         -(x * x + y * y)};
    for (size_t row = 0; row < kUnknowns; ++row) {
      for (size_t column = 0; column <= kUnknowns; ++column)
        system[row][column] += terms[row] * terms[column];
    }
  }
  for (size_t pivot = 0; pivot < kUnknowns; ++pivot) {
    if (points.size() <= kUnknowns || !(system[pivot][pivot] > 0))
      return std::nullopt;
    for (size_t row = 0; row < kUnknowns; ++row) {
      const double factor = row == pivot ? 0 : system[row][pivot] / system[pivot][pivot];
      for (size_t column = pivot; column <= kUnknowns; ++column)
        system[row][column] -= factor * system[pivot][column];
    }
  }
  const auto unknown = [&](size_t row) { return system[row][kUnknowns] / system[row][row]; };
  return Conic{unknown(0), unknown(1), unknown(2), unknown(3), unknown(4)};
}

Offset MeanPosition(const Contour& contour) {
  Offset sum = {};
  for (const EdgePoint& point : contour)
    sum = {sum.x + point.x, sum.y + point.y};
  const auto count = static_cast<double>(contour.size());
  return {sum.x / count, sum.y / count};
}

double Median(std::vector<double> values) {
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

EllipseFit FitEllipse(const Contour& contour) {
  const Offset origin = MeanPosition(contour);
  std::vector<Offset> points;
  for (const EdgePoint& point : contour)
    points.push_back({point.x - origin.x, point.y - origin.y});

  EllipseFit best;
  std::vector<Offset> kept = points;
  std::vector<double> distances(points.size());
  for (int refit = 0; refit <= kMaximumRefits && best.quality < 1; ++refit) {
    const std::optional<Conic> conic = FitConic(kept);
    const std::optional<EllipseFit> ellipse = conic ? conic->AsEllipse() : std::nullopt;
    if (!ellipse)
      break;
    std::transform(points.begin(), points.end(), distances.begin(),
                   [&](Offset p) { return conic->Distance(p); });
    const double tolerance = std::max(kTolerancePixels, kTolerancePerAxis * ellipse->majorAxis);
    const auto onEllipse =
        std::count_if(distances.begin(), distances.end(), [&](double d) { return d <= tolerance; });
    const double quality = static_cast<double>(onEllipse) / static_cast<double>(points.size());
    if (quality >= best.quality)
      best = {origin.x + ellipse->centreX, origin.y + ellipse->centreY, ellipse->majorAxis, quality};

    const double limit = std::max(tolerance, kKeptMedians * Median(distances));
    kept.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      if (distances[i] <= limit)
        kept.push_back(points[i]);
    }
  }
  return best;
}

}  // namespace qvl::edge
