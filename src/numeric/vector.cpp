/*
 * Elementwise arithmetic, reductions and comparisons over spans of doubles that the caller owns.
 * The elementwise functions hand a lambda to Generate, which sets the loop length from the span it
 * is given; the dot product and the sum of magnitudes hand theirs to Sum. No function checks
 * lengths, so the other spans must reach at least as far as the one that sets the loop.
 */
#include "numeric/vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "foundation/point.h"

namespace qvl::cal {
namespace {

template <typename Element>
void Generate(VectorView result, Element element) {
  // Each element is stored before the next is computed, so an output may coincide with an operand,
  // but not overlap it shifted by some elements.
  for (size_t i = 0; i < result.size(); ++i)
    result[i] = element(i);
}

// Four independent partial sums let the additions overlap and vectorise, in an order that is the same on
// every processor.
template <typename Term>
double Sum(size_t count, Term term) {
  constexpr size_t kLanes = 4;
  std::array<double, kLanes> partial{};
  const size_t groups = count / kLanes;
  for (size_t group = 0; group < groups; ++group) {
    for (size_t lane = 0; lane < kLanes; ++lane)
      partial[lane] += term(group * kLanes + lane);
  }
  // The grouping is part of the result: another order of additions may round differently.
  double sum = (partial[0] + partial[2]) + (partial[1] + partial[3]);
  // The tail that fills no group: of 10 terms, two groups take 0 to 7 and this adds 8 and 9. A
  // count of zero gives 0.
  for (size_t i = groups * kLanes; i < count; ++i)
    sum += term(i);
  return sum;
}

}  // namespace

void AddVectors(ConstVectorView a, ConstVectorView b, VectorView sum) {
  Generate(sum, [=](size_t i) { return a[i] + b[i]; });
}

void SubtractVectors(ConstVectorView a, ConstVectorView b, VectorView difference) {
  Generate(difference, [=](size_t i) { return a[i] - b[i]; });
}

void MultiplyVectorsElementwise(ConstVectorView a, ConstVectorView b, VectorView product) {
  Generate(product, [=](size_t i) { return a[i] * b[i]; });
}

void AddScalar(ConstVectorView a, double scalar, VectorView sum) {
  Generate(sum, [=](size_t i) { return a[i] + scalar; });
}

void SubtractScalar(ConstVectorView a, double scalar, VectorView difference) {
  AddScalar(a, -scalar, difference);
}

void SubtractFromScalar(double scalar, ConstVectorView a, VectorView difference) {
  Generate(difference, [=](size_t i) { return scalar - a[i]; });
}

void ScaleVector(ConstVectorView x, double factor, VectorView scaled) {
  // Elements of the output past the length of x keep their values.
  Generate(scaled.first(x.size()), [=](size_t i) { return factor * x[i]; });
}

void AddScaledVector(ConstVectorView x, double factor, VectorView y) {
  Generate(y.first(x.size()), [=](size_t i) { return y[i] + factor * x[i]; });
}

void RotateVectors(VectorView x, VectorView y, double cosine, double sine) {
  for (size_t i = 0; i < x.size(); ++i) {
    // Both old values are read first, since the second result needs x[i] after it is overwritten.
    const double first = x[i];
    const double second = y[i];
    x[i] = first * cosine + second * sine;
    y[i] = second * cosine - first * sine;
  }
}

double DotProduct(ConstVectorView a, ConstVectorView b) {
  return Sum(a.size(), [=](size_t i) { return a[i] * b[i]; });
}

double VectorSquaredNorm(ConstVectorView v) { return DotProduct(v, v); }

bool AreAllFinite(ConstVectorView v) {
  return std::ranges::all_of(v, [](double element) { return std::isfinite(element); });
}

double SumOfMagnitudes(ConstVectorView v) {
  return Sum(v.size(), [=](size_t i) { return std::abs(v[i]); });
}

bool VectorsNearlyEqual(ConstVectorView a, ConstVectorView b, double tolerance) {
  for (size_t i = 0; i < a.size(); ++i) {
    // Negated so that a NaN difference fails, as do two equal infinities.
    if (!(std::abs(a[i] - b[i]) <= tolerance))
      return false;
  }
  return true;
}

void CrossProduct3(ConstVectorView a, ConstVectorView b, VectorView product) {
  // Computed whole before the first store, so the product may be an operand.
  const Point3d cross = Cross(Point3d{a[0], a[1], a[2]}, Point3d{b[0], b[1], b[2]});
  product[0] = cross.x;
  product[1] = cross.y;
  product[2] = cross.z;
}

}  // namespace qvl::cal
