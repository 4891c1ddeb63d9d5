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

  // The minimum is the root (root - b) / 2a of the slope. For a positive b that form cancels as a nears zero,
  // so its conjugate is used.
  const auto [a, b] = coefficients;
  const double discriminant = b * b - 4 * a * slopeAtStart;
  const double root = std::sqrt(std::abs(discriminant));
  double step = 0;
  if (a == 0)
    step = -slopeAtStart / b;
  else if (b > 0 && discriminant >= 0)
    step = -2 * slopeAtStart / (b + root);
  else
    step = (root - b) / (2 * a);
  step = std::abs(step);
  return {step, valueAtStart + slopeAtStart * step + b * step * step / 2};
}

}  // namespace qvl::cal
