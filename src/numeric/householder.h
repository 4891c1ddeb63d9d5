#pragma once

#include "numeric/vector.h"

namespace qvl::cal {

// The reflection that maps a vector x onto its first axis. It overwrites x with the mirror's normal, and
// reads it from there for as long as it is used.
class HouseholderReflection {
 public:
  explicit HouseholderReflection(VectorView x);

  // The reflection built earlier, from the normal that it left in x and its image().
  HouseholderReflection(ConstVectorView normal, double image) : normal_(normal), image_(image) {}

  // x maps to (image, 0, ..., 0). The sign is opposite to that of x[0], which avoids cancellation.
  double image() const { return image_; }

  // Reflects a vector of the length of x. The reflection of a zero or empty x is the identity.
  void Apply(VectorView y) const;

  // Reflects the vector that has its k-th element at y[k * stride].
  void ApplyStrided(double* y, size_t stride) const;

 private:
  ConstVectorView normal_;
  double image_ = 0;
};

}  // namespace qvl::cal
