#include "numeric/householder.h"

#include <cmath>
#include <limits>

namespace qvl::cal {

// The normal is stored as v = (x - image e0) / -image, so that v[0] lies in [1, 2], |v|^2 = 2 v[0], and the
// reflection is y - v (v . y) / v[0]. No square of the data's own magnitude is ever formed.
HouseholderReflection::HouseholderReflection(VectorView x) : normal_(x) {
  const double scale = SumOfMagnitudes(x);
  if (scale < std::numeric_limits<double>::min())
    return;
  ScaleVector(x, 1 / scale, x);
  const double length = std::sqrt(VectorSquaredNorm(x));
  const double signedLength = x[0] < 0 ? -length : length;
  ScaleVector(x, 1 / signedLength, x);
  x[0] += 1;
  image_ = -scale * signedLength;
}

void HouseholderReflection::Apply(VectorView y) const {
  if (image_ != 0)
    AddScaledVector(normal_, -DotProduct(normal_, y) / normal_[0], y);
}

void HouseholderReflection::ApplyStrided(double* y, size_t stride) const {
  if (image_ == 0)
    return;
  double projection = 0;
  for (size_t k = 0; k < normal_.size(); ++k)
    projection += normal_[k] * y[k * stride];
  const double factor = projection / normal_[0];
  for (size_t k = 0; k < normal_.size(); ++k)
    y[k * stride] -= factor * normal_[k];
}

}  // namespace qvl::cal
