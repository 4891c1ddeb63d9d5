#include "numeric/svd.h"

#include <vector>

#include "numeric/diagonal_matrix.h"
#include "numeric/golub_reinsch.h"

namespace qvl::cal {
namespace {

constexpr double kSmallestInvertedValue = 1e-15;
constexpr double kSmallestRegularValue = 1e-30;

struct DiagonalExtremes {
  int64_t smallestIndex = 0;  // the first, among equals
  double smallest = 0;
  double largest = 0;
};

DiagonalExtremes FindDiagonalExtremes(const CDenseMatrix& m) {
  if (m.DiagonalLength() == 0)
    return {};
  DiagonalExtremes extremes{0, m[0][0], m[0][0]};
  for (int64_t i = 1; i < m.DiagonalLength(); ++i) {
    extremes.largest = std::max(extremes.largest, m[i][i]);
    if (m[i][i] < extremes.smallest) {
      extremes.smallest = m[i][i];
      extremes.smallestIndex = i;
    }
  }
  return extremes;
}

}  // namespace

NumericStatus ComputeSvdOfTranspose(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& left) {
  const int64_t order = a.rows();
  std::vector<double> singularValues(order);
  left.SetMatrixSize(order, order);
  const NumericStatus status = GolubReinschSvd(a.Elements(), singularValues, left.Elements());

  w.SetMatrixSize(order, order);
  FillMatrix(w, 0);
  for (int64_t i = 0; i < order; ++i)
    w[i][i] = singularValues[i];
  return status;
}

// Two transpositions cost far less than striding through the rows for every reflection and rotation.
NumericStatus ComputeSvd(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v) {
  CDenseMatrix columns;
  TransposeMatrix(a, columns);
  const NumericStatus status = ComputeSvdOfTranspose(columns, w, v);
  TransposeMatrix(columns, a);
  TransposeMatrix(v, v);
  return status;
}

void SvdOfDiagonal(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v) {
  w = a;
  v = CDenseMatrix::Identity(a.cols());
  SetIdentity(a);
}

void PseudoInverseFromSvd(const CDenseMatrix& u, CDenseMatrix& w, const CDenseMatrix& v,
                          CDenseMatrix& pseudoInverse) {
  for (int64_t i = 0; i < w.DiagonalLength(); ++i)
    w[i][i] = w[i][i] > kSmallestInvertedValue ? 1 / w[i][i] : 0;
  CDenseMatrix scaled;
  TransposeMatrix(u, scaled);
  ScaleRowsByDiagonal(w, scaled, scaled);
  MultiplyMatrices(v, scaled, pseudoInverse);
}

NumericStatus ComputeConditionNumber(const CDenseMatrix& a, double& condition, SvdFactors* factors) {
  SvdFactors ownFactors;
  auto& [u, w, v] = factors != nullptr ? *factors : ownFactors;
  u = a;
  const bool regular = ComputeSvd(u, w, v) == NumericStatus::Done &&
                       ComputeDiagonalConditionNumber(w, condition) == NumericStatus::Done;
  return regular ? NumericStatus::Done : NumericStatus::Singular;
}

NumericStatus ComputeDiagonalConditionNumber(const CDenseMatrix& a, double& condition, SvdFactors* factors) {
  if (factors != nullptr) {
    factors->u = a;
    SvdOfDiagonal(factors->u, factors->w, factors->v);
  }
  const DiagonalExtremes extremes = FindDiagonalExtremes(a);
  if (extremes.smallest == 0)
    return NumericStatus::Singular;
  if (!(extremes.smallest > kSmallestRegularValue))
    return NumericStatus::NoConvergence;
  condition = extremes.largest / extremes.smallest;
  return NumericStatus::Done;
}

NumericStatus ComputeNullVector(CDenseMatrix& a, VectorView v) {
  CDenseMatrix transposed;
  TransposeMatrix(a, transposed);
  return ComputeLeftNullVector(transposed, v);
}

NumericStatus ComputeLeftNullVector(CDenseMatrix& a, VectorView v) {
  CDenseMatrix w, left;
  const NumericStatus status = ComputeSvdOfTranspose(a, w, left);
  if (status == NumericStatus::Done)
    GetMatrixRow(left, FindDiagonalExtremes(w).smallestIndex, v);
  return status;
}

}  // namespace qvl::cal
