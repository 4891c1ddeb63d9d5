#include "numeric/line_search.h"

#include <array>
#include <cmath>

#include "numeric/matrix_decomposition.h"

namespace qvl::cal {

double CubicInterpolationStep(double valueAtEnd, double valueAtStart, double slopeAtEnd, double slopeAtStart,
                              double distance) {
  const double excess = 3 * (valueAtStart - valueAtEnd) / distance + slopeAtStart + slopeAtEnd;
  const double root = std::sqrt(std::abs(excess * excess - slopeAtEnd * slopeAtStart));
  return distance * (root + excess - slopeAtStart) / (slopeAtEnd - slopeAtStart + 2 * root);
}

// The model is f(t) = f(0) + f'(0) t + b t^2 / 2 + a t^3 / 3.
LineSearchStep FitCubicLineSearchStep(double valueAtEnd, double valueAtStart, double slopeAtEnd,
                                      double slopeAtStart, double distance) {
  const double h = distance;
  const CDenseMatrix system(std::array{h * h * h / 3, h * h / 2, h * h, h}, 2, 2);
  const std::array rightSide{valueAtEnd - valueAtStart - slopeAtStart * h, slopeAtEnd - slopeAtStart};
  std::array<double, 2> coefficients{};
  if (CMatrixDecomposition().DecomposeAndSolve(system, rightSide, coefficients, SvdFallback::Forbidden) !=
      NumericStatus::Done)
    return {distance, valueAtEnd};

  // The minimum is the root of the slope A t^2 + B t + f'(0) where its own slope 2 A t + B is positive, the
  // one with +s as a rule. For a positive B that form cancels as A nears zero (at A = 1e-17 B it gives 0), so
  // its conjugate is taken; the other root has no such loss.
  const auto [a, b] = coefficients;
  const double discriminant = b * b - 4 * a * slopeAtStart;
  const double root = std::sqrt(std::abs(discriminant));
  double step = 0;
  if (a == 0) {
    step = -slopeAtStart / b;
  } else {
    step = b > 0 && discriminant >= 0 ? -2 * slopeAtStart / (b + root) : (-b + root) / (2 * a);
    if (!(2 * a * step + b > 0))
      step = (-b - root) / (2 * a);
  }
  step = std::abs(step);
  return {step, valueAtStart + slopeAtStart * step + b * (step * step) / 2};
}

}  // namespace qvl::cal
