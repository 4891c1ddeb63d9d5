#include "models/camera/lens.h"

#include <numbers>

namespace qvl::cal {

double SolveDistortionInClosedForm(double c) {
  // s^3 + 3 p s - 2 q = 0
  const double p = 1 / (3 * c), q = 1 / (2 * c);
  const double discriminant = p * p * p + q * q;
  const double root = std::sqrt(std::abs(discriminant));
  if (discriminant >= 0) {
    // The two cube roots multiply to -p, which gives the smaller one without cancellation.
    const double larger = std::cbrt(q + root);
    return c > 0 ? larger - p / larger : std::sqrt(-p);
  }
  // Of three real roots, the smaller positive one.
  const double angle = std::atan2(root, q) / 3;
  return std::sqrt(-p) * (std::numbers::sqrt3 * std::sin(angle) - std::cos(angle));
}

}  // namespace qvl::cal
