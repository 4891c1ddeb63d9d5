#pragma once

// Steps for a line search, from the cubic through the values and slopes of a function at 0 and at `distance`.

namespace qvl::cal {

// Where the cubic has its minimum.
double CubicInterpolationStep(double valueAtEnd, double valueAtStart, double slopeAtEnd, double slopeAtStart,
                              double distance);

struct LineSearchStep {
  double step = 0;
  double predictedValue = 0;  // from the cubic's terms up to the quadratic one
};

// The distance to the cubic's minimum. When the cubic cannot be fitted, the step is `distance`.
LineSearchStep FitCubicLineSearchStep(double valueAtEnd, double valueAtStart, double slopeAtEnd,
                                      double slopeAtStart, double distance);

}  // namespace qvl::cal
