#include "numeric/golub_reinsch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/householder.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

constexpr int kMaximumStepsPerValue = 29;

// Reflections reduce A to a bidiagonal matrix (diagonal w, superdiagonal e, with e[i] above w[i]); then QR
// steps with implicit shifts drive e to zero.
class Decomposition {
 public:
  Decomposition(VectorView a, VectorView w, VectorView v, VectorView e)
      : rows_(a.size() / w.size()), columns_(w.size()), u_(a), w_(w), v_(v), e_(e.first(columns_)) {}

  NumericStatus Run() {
    Bidiagonalize();
    AccumulateRightReflections();
    AccumulateLeftReflections();

    double norm = 0;
    for (size_t i = 0; i < columns_; ++i) {
      const double size = std::abs(w_[i]) + std::abs(e_[i]);
      if (!std::isfinite(size))
        return NumericStatus::NoConvergence;
      norm = std::max(norm, size);
    }
    negligible_ = norm * std::numeric_limits<double>::epsilon();

    for (size_t last = columns_; last-- > 0;) {
      if (!Converge(last))
        return NumericStatus::NoConvergence;
    }
    return NumericStatus::Done;
  }

 private:
  VectorView U(size_t column) const { return u_.subspan(column * rows_, rows_); }
  VectorView V(size_t column) const { return v_.subspan(column * columns_, columns_); }
  bool IsNegligible(double value) const { return std::abs(value) <= negligible_; }

  // Leaves the normals of the left reflections in U's columns and those of the right ones in V's.
  void Bidiagonalize() {
    std::ranges::fill(w_, 0);
    std::ranges::fill(e_, 0);
    for (size_t i = 0; i < std::min(rows_, columns_); ++i) {
      const HouseholderReflection left(U(i).subspan(i));
      w_[i] = left.image();
      const size_t next = i + 1;
      if (next == columns_)
        break;
      for (size_t column = next; column < columns_; ++column) {
        left.Apply(U(column).subspan(i));
        V(next)[column] = U(column)[i];
      }

      const HouseholderReflection right(V(next).subspan(next));
      e_[next] = right.image();
      for (size_t row = next; row < rows_; ++row)
        right.ApplyStrided(&U(next)[row], rows_);
    }
  }

  void AccumulateRightReflections() { Accumulate(v_, columns_, e_); }
  void AccumulateLeftReflections() { Accumulate(u_, rows_, w_); }

  // Replaces the stored normals by the product of their reflections, from the last to the first.
  void Accumulate(VectorView matrix, size_t height, ConstVectorView images) const {
    for (size_t i = columns_; i-- > 0;) {
      const VectorView column = matrix.subspan(i * height, height);
      if (i >= height || images[i] == 0) {
        std::ranges::fill(column, 0);
      } else {
        const VectorView normal = column.subspan(i);
        const HouseholderReflection reflection(normal, images[i]);
        for (size_t later = i + 1; later < columns_; ++later)
          reflection.Apply(matrix.subspan(later * height + i, normal.size()));
        std::ranges::fill(column.first(i), 0);
        ScaleVector(normal, -1, normal);
      }
      if (i < height)
        column[i] += 1;
    }
  }

  bool Converge(size_t last) {
    for (int steps = 0;; ++steps) {
      const size_t first = SplitOffBlock(last);
      if (first == last)
        break;
      if (steps == kMaximumStepsPerValue)
        return false;
      QrStep(first, last);
    }
    if (w_[last] < 0) {
      w_[last] = -w_[last];
      ScaleVector(V(last), -1, V(last));
    }
    return true;
  }

  // The start of the block that ends at `last` and is coupled to nothing above it.
  size_t SplitOffBlock(size_t last) {
    size_t first = last;
    for (; first > 0 && !IsNegligible(e_[first]); --first) {
      if (IsNegligible(w_[first - 1])) {
        CancelSuperdiagonal(first, last);
        break;
      }
    }
    return first;
  }

  // The row above `first` has a zero on the diagonal; rotations push its other element out to the right.
  void CancelSuperdiagonal(size_t first, size_t last) {
    double cosine = 0;
    double sine = 1;
    for (size_t i = first; i <= last; ++i) {
      const double stray = sine * e_[i];
      e_[i] *= cosine;
      if (IsNegligible(stray))
        break;
      const double length = SafeHypot(stray, w_[i]);
      cosine = w_[i] / length;
      sine = -stray / length;
      w_[i] = length;
      RotateVectors(U(first - 1), U(i), cosine, sine);
    }
  }

  // (w[first]^2 - shift) / w[first], with Wilkinson's shift from the trailing 2 x 2 block. It is worked out
  // in units of the threshold, where the squares can neither overflow nor underflow.
  double ShiftedLeadingElement(size_t first, size_t last) const {
    const double x = w_[first] / negligible_;
    const double y = w_[last - 1] / negligible_;
    const double z = w_[last] / negligible_;
    const double g = e_[last - 1] / negligible_;
    const double h = e_[last] / negligible_;
    const double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
    const double root = f < 0 ? f - SafeHypot(f, 1) : f + SafeHypot(f, 1);
    return ((x - z) * (x + z) + h * (y / root - h)) / x * negligible_;
  }

  // Chases the bulge that the shift makes down the block, by rotations from the right and the left in turn.
  void QrStep(size_t first, size_t last) {
    double pivot = ShiftedLeadingElement(first, last);
    double diagonal = w_[first];
    double cosine = 1;
    double sine = 1;
    for (size_t j = first; j < last; ++j) {
      const size_t next = j + 1;
      double bulge = sine * e_[next];
      double above = cosine * e_[next];
      e_[j] = SafeHypot(pivot, bulge);
      cosine = pivot / e_[j];
      sine = bulge / e_[j];
      RotateVectors(V(j), V(next), cosine, sine);

      pivot = diagonal * cosine + above * sine;
      above = above * cosine - diagonal * sine;
      bulge = w_[next] * sine;
      const double below = w_[next] * cosine;
      w_[j] = SafeHypot(pivot, bulge);
      if (w_[j] != 0) {
        cosine = pivot / w_[j];
        sine = bulge / w_[j];
      }
      RotateVectors(U(j), U(next), cosine, sine);

      pivot = cosine * above + sine * below;
      diagonal = cosine * below - sine * above;
    }
    e_[first] = 0;
    e_[last] = pivot;
    w_[last] = diagonal;
  }

  size_t rows_;
  size_t columns_;
  VectorView u_;
  VectorView w_;
  VectorView v_;
  VectorView e_;
  double negligible_ = 0;
};

}  // namespace

NumericStatus GolubReinschSvd(VectorView a, VectorView w, VectorView v) {
  std::vector<double> superdiagonal(w.size());
  return GolubReinschSvd(a, w, v, superdiagonal);
}

NumericStatus GolubReinschSvd(VectorView a, VectorView w, VectorView v, VectorView superdiagonal) {
  return w.empty() ? NumericStatus::Done : Decomposition(a, w, v, superdiagonal).Run();
}

}  // namespace qvl::cal
