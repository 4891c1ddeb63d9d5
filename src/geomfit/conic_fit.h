#pragma once

#include <array>
#include <optional>

#include "geomfit/point_range.h"

// Algebraic conic fits, for points that have been centred and scaled to a spread near 1.

namespace qvl::cal::geomfit {

// (A, B, C, D, E, F) of A x^2 + B x y + C y^2 + D x + E y + F = 0.
using Conic = std::array<double, 6>;

// What the coefficients are multiplied by at a point.
constexpr Conic ConicTerms(Point2d p) { return {p.x * p.x, p.x * p.y, p.y * p.y, p.x, p.y, 1}; }

// Two routes to the conic with the least squared residuals under 4 A C - B^2 = 1.
enum class ConicMethod {
  Direct,   // the 6 x 6 eigenproblem of Fitzgibbon, Pilu and Fisher
  Reduced,  // Halir and Flusser's 3 x 3 one, with the linear coefficients eliminated
};

struct ConicFit {
  Conic conic;
  // mu of K a = mu S a, with S the points' scatter and K the form B^2 - 4 A C: the squared residuals are
  // (B^2 - 4 A C) / mu. It is minus infinity for points that lie exactly on the conic.
  double eigenvalue = 0;
};

// Points that lie exactly on one conic give that conic, even if it is no ellipse, by the direct route. Those
// that do not settle a conic, being too few or in a line, give nothing.
std::optional<ConicFit> FitConic(Points points, ConicMethod method);

// The nearest coefficients that pass through all the points; nothing when no conic does.
std::optional<Conic> ProjectThroughPoints(const Conic& conic, Points points);

}  // namespace qvl::cal::geomfit
