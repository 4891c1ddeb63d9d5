/*
 * Inverts square matrices by way of the determinant: small orders divide the adjugate by it,
 * larger ones reuse the LU factors kept from computing it, and a value too near zero can divert to
 * the singular values. Rectangular matrices are reduced to such an inversion through the normal
 * equations, and the polynomial fit applies the pseudo-inverse of a matrix of powers.
 */
#include "numeric/inverse.h"

#include <array>
#include <cmath>
#include <limits>

#include "numeric/svd.h"

namespace qvl::cal {
namespace {

CDenseMatrix Adjugate(const CDenseMatrix& a) {
  if (a.rows() == 1)
    return CDenseMatrix::Identity(1);
  if (a.rows() == 2)
    return {std::array{a[1][1], -a[0][1], -a[1][0], a[0][0]}, 2, 2};
  CDenseMatrix adjugate(3, 3);
  // Row i gets the cofactors of row i of a; taking the other two rows in cyclic order gives the
  // right signs without a separate step. The transpose then makes it the adjugate.
  for (int64_t i = 0; i < 3; ++i)
    CrossProduct3(a[(i + 1) % 3], a[(i + 2) % 3], adjugate[i]);
  TransposeMatrix(adjugate, adjugate);
  return adjugate;
}

NumericStatus InvertSingular(const CDenseMatrix& a, CDenseMatrix& inverse, InversionDetails& details) {
  // The decomposition overwrites its input with U, so it works on a copy; the assignment also
  // drops any earlier pivots.
  details.factors = {.lu = a};
  if (ComputeSvd(details.factors.lu, details.w, details.v) != NumericStatus::Done)
    return NumericStatus::NoConvergence;
  PseudoInverseFromSvd(details.factors.lu, details.w, details.v, inverse);
  return NumericStatus::Singular;
}

}  // namespace

NumericStatus InvertMatrix(const CDenseMatrix& a, CDenseMatrix& inverse, SvdFallback fallback,
                           InversionDetails* details) {
  InversionDetails ownDetails;
  InversionDetails& work = details != nullptr ? *details : ownDetails;
  const bool closedForm = a.rows() >= 1 && a.rows() <= kLargestClosedFormOrder;
  work.determinant = ComputeDeterminant(a, closedForm ? nullptr : &work.factors);
  // The negated comparison also sends a NaN determinant this way. A diagonal matrix of order 3
  // with entries 1e-6 has determinant 1e-18 and counts as singular.
  if (!(std::abs(work.determinant) > std::numeric_limits<double>::epsilon()))
    return fallback == SvdFallback::Allowed ? InvertSingular(a, inverse, work) : NumericStatus::Singular;

  work.w = {};
  work.v = {};
  if (closedForm) {
    // Must precede the assignment to inverse, which may be a itself.
    if (details != nullptr)
      LuDecompose(a, details->factors);
    inverse = Adjugate(a);
    ScaleVector(inverse.Elements(), 1 / work.determinant, inverse.Elements());
  } else {
    InvertFromLu(work.factors, inverse);
  }
  return NumericStatus::Done;
}

NumericStatus ComputePseudoInverse(const CDenseMatrix& a, CDenseMatrix& pseudoInverse, SvdFallback fallback) {
  if (a.rows() == a.cols())
    return InvertMatrix(a, pseudoInverse, fallback);
  CDenseMatrix transposed, normal;
  TransposeMatrix(a, transposed);
  MultiplySymmetricProduct(transposed, a, normal);
  // Shaped in advance so that the product below is defined even when the inversion writes nothing.
  CDenseMatrix inverseNormal(normal.rows(), normal.cols());
  const NumericStatus status = InvertMatrix(normal, inverseNormal, fallback);
  MultiplyMatrices(inverseNormal, transposed, pseudoInverse);
  return status;
}

NumericStatus FitPolynomial(ConstVectorView x, ConstVectorView y, int64_t degree,
                            CTable1D<double>& coefficients) {
  // The last column stays 1 and the rest fill leftwards: degree 2 and x = 3 give the row 9, 3, 1.
  CDenseMatrix powers(std::ssize(x), degree + 1, 1);
  for (int64_t row = 0; row < powers.rows(); ++row) {
    for (int64_t column = degree - 1; column >= 0; --column)
      powers[row][column] = powers[row][column + 1] * x[row];
  }
  coefficients.SetTableCount(degree + 1);
  CDenseMatrix pseudoInverse;
  const NumericStatus status = ComputePseudoInverse(powers, pseudoInverse);
  if (status == NumericStatus::Done)
    MultiplyMatrixVector(pseudoInverse, y, coefficients);
  return status;
}

}  // namespace qvl::cal
