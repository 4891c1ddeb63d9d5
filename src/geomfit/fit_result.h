#pragma once

#include <limits>

// Least-squares fits of lines, circles and ellipses to a run of contour points.
//
// Every fit takes the points, a range of them and a positive scale, by which it divides the positions and
// lengths that it reports. It fills its record and returns the record's error. A range that does not fit the
// points fails the fit, and so does input that is not finite.

namespace qvl::cal::geomfit {

inline constexpr double kFailedFit = std::numeric_limits<double>::max();

// What a weighted fit returns when its weights add up to zero. The record's error is then kFailedFit.
inline constexpr double kZeroTotalWeight = -1;

struct FitResult {
  bool valid = false;
  double error = kFailedFit;

  double ResetFitResult() {
    valid = false;
    return error = kFailedFit;
  }
};

}  // namespace qvl::cal::geomfit
