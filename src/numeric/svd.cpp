#include "numeric/svd.h"

#include <span>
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

// Over the positions 0, rows + 1, 2 (rows + 1), ... below the element count: the diagonal of a square matrix.
// The index is that of the position in this sequence.
DiagonalExtremes FindDiagonalExtremes(const CDenseMatrix& m) {
  const ConstVectorView elements = m.Elements();
  if (elements.empty())
    return {};
  DiagonalExtremes extremes{0, elements[0], elements[0]};
  const int64_t stride = m.rows() + 1;
  for (int64_t i = 1; i * stride < std::ssize(elements); ++i) {
    const double value = elements[i * stride];
    extremes.largest = std::max(extremes.largest, value);
    if (value < extremes.smallest) {
      extremes.smallest = value;
      extremes.smallestIndex = i;
    }
  }
  return extremes;
}

// The singular values into the workspace, and the left singular vectors as rows of `left`.
NumericStatus DecomposeTranspose(CDenseMatrix& a, CDenseMatrix& left, SvdWorkspace& work) {
  const int64_t order = a.rows();
  work.values.resize(order);
  work.superdiagonal.resize(order);
  left.SetMatrixSize(order, order);
  return GolubReinschSvd(a.Elements(), work.values, left.Elements(), work.superdiagonal);
}

// A W of at least n x n keeps its shape and its other elements; a smaller one becomes n x n, zero but for
// the diagonal.
void SetDiagonal(std::span<const double> values, CDenseMatrix& w) {
  const auto order = std::ssize(values);
  if (w.rows() < order || w.cols() < order) {
    w.SetMatrixSize(order, order);
    FillMatrix(w, 0);
  }
  for (int64_t i = 0; i < order; ++i)
    w[i][i] = values[i];
}

// The first among equals, as in FindDiagonalExtremes.
int64_t SmallestIndex(std::span<const double> values) {
  int64_t smallest = 0;
  for (int64_t i = 1; i < std::ssize(values); ++i)
    if (values[i] < values[smallest])
      smallest = i;
  return smallest;
}

}  // namespace

NumericStatus ComputeSvdOfTranspose(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& left) {
  SvdWorkspace work;
  const NumericStatus status = DecomposeTranspose(a, left, work);
  SetDiagonal(work.values, w);
  return status;
}

NumericStatus ComputeSvd(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v) {
  SvdWorkspace work;
  return ComputeSvd(a, w, v, work);
}

// Two transpositions cost far less than striding through the rows for every reflection and rotation.
NumericStatus ComputeSvd(CDenseMatrix& a, CDenseMatrix& w, CDenseMatrix& v, SvdWorkspace& work) {
  TransposeMatrix(a, work.transposed);
  const NumericStatus status = DecomposeTranspose(work.transposed, work.vectors, work);
  SetDiagonal(work.values, w);
  TransposeMatrix(work.transposed, a);
  TransposeMatrix(work.vectors, v);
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
  SvdWorkspace work;
  return ComputeNullVector(a, v, work);
}

NumericStatus ComputeNullVector(CDenseMatrix& a, VectorView v, SvdWorkspace& work) {
  TransposeMatrix(a, work.transposed);
  const NumericStatus status = DecomposeTranspose(work.transposed, work.vectors, work);
  TransposeMatrix(work.transposed, a);
  if (status == NumericStatus::Done)
    GetMatrixRow(work.vectors, SmallestIndex(work.values), v);
  return status;
}

NumericStatus ComputeLeftNullVector(CDenseMatrix& a, VectorView v) {
  CDenseMatrix w, left;
  const NumericStatus status = ComputeSvdOfTranspose(a, w, left);
  if (status == NumericStatus::Done)
    GetMatrixRow(left, FindDiagonalExtremes(w).smallestIndex, v);
  return status;
}

}  // namespace qvl::cal
