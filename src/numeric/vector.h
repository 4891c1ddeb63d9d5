#pragma once

#include <cstddef>
#include <span>

namespace qvl::cal {

// Any run of doubles serves as a vector: a CTable1D<double>, a row of a matrix, an array. The kernels resize
// nothing and compare no lengths. An output may be one of the operands unless a comment says otherwise.
using VectorView = std::span<double>;
using ConstVectorView = std::span<const double>;

// ---- Element by element, over the length of the result

void AddVectors(ConstVectorView a, ConstVectorView b, VectorView sum);
void SubtractVectors(ConstVectorView a, ConstVectorView b, VectorView difference);
void MultiplyVectorsElementwise(ConstVectorView a, ConstVectorView b, VectorView product);
void AddScalar(ConstVectorView a, double scalar, VectorView sum);
void SubtractScalar(ConstVectorView a, double scalar, VectorView difference);
void SubtractFromScalar(double scalar, ConstVectorView a, VectorView difference);

// ---- Over the length of the first operand

void ScaleVector(ConstVectorView x, double factor, VectorView scaled);

// y += factor x
void AddScaledVector(ConstVectorView x, double factor, VectorView y);

// (x, y) := (cosine x + sine y, cosine y - sine x), for two distinct vectors.
void RotateVectors(VectorView x, VectorView y, double cosine, double sine);

double DotProduct(ConstVectorView a, ConstVectorView b);
double VectorSquaredNorm(ConstVectorView v);
double SumOfMagnitudes(ConstVectorView v);
bool AreAllFinite(ConstVectorView v);

// The tolerance is absolute, and inclusive.
bool VectorsNearlyEqual(ConstVectorView a, ConstVectorView b, double tolerance);

// The comparison that sorts indices by the values that they select. None of those may be NaN.
constexpr auto LessAt(ConstVectorView values) {
  return [values](size_t i, size_t j) { return values[i] < values[j]; };
}

// Of the first three elements.
void CrossProduct3(ConstVectorView a, ConstVectorView b, VectorView product);

}  // namespace qvl::cal
