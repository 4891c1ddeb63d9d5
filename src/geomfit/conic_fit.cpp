#include "geomfit/conic_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geomfit/small_matrix.h"
#include "numeric/svd.h"

namespace qvl::cal::geomfit {
namespace {

constexpr int64_t kTermCount = 6;
constexpr int64_t kQuadraticTerms = 0;  // where each group of three terms starts
constexpr int64_t kLinearTerms = 3;
constexpr double kRankTolerance = 1e-10;  // on a singular value, relative to the largest
constexpr double kSmallestReducedPivot = 1e-9;

CDenseMatrix DesignMatrix(Points points) {
  CDenseMatrix design(std::ssize(points), kTermCount);
  for (int64_t row = 0; row < design.rows(); ++row)
    SetMatrixRow(design, ConicTerms(points[row]), row);
  return design;
}

CDenseMatrix Block3x3(const CDenseMatrix& m, int64_t firstRow, int64_t firstColumn) {
  CDenseMatrix block(3, 3);
  for (int64_t row = 0; row < 3; ++row)
    SetMatrixRow(block, m[firstRow + row].subspan(firstColumn, 3), row);
  return block;
}

// An orthonormal basis of all conics, from the one that the points fit best to the one that they fit worst.
struct RankedConics {
  std::array<Conic, kTermCount> basis{};
  int64_t exactCount = 0;  // how many of them pass through every point
};

std::optional<RankedConics> RankConics(CDenseMatrix design) {
  CDenseMatrix w, v;
  if (ComputeSvd(design, w, v) != NumericStatus::Done)
    return std::nullopt;
  std::array<int64_t, kTermCount> order = {0, 1, 2, 3, 4, 5};
  const auto misfit = [&w](int64_t i) { return w[i][i]; };
  std::ranges::sort(order, {}, misfit);

  RankedConics ranked;
  for (int64_t i = 0; i < kTermCount; ++i) {
    GetMatrixColumn(v, order[i], ranked.basis[i]);
    if (misfit(order[i]) <= kRankTolerance * misfit(order.back()))
      ++ranked.exactCount;
  }
  return ranked;
}

// The ellipse is the eigenvector of S^-1 K with the one negative eigenvalue.
std::optional<ConicFit> SolveDirect(const CDenseMatrix& scatter) {
  CDenseMatrix system;
  if (!InvertGaussJordan(scatter, system))
    return std::nullopt;
  ApplyEllipseConstraint(system);
  const double eigenvalue = RefineLeastEigenvalue(system, CubicEigenvalues(system));
  return ConicFit{LeftNullVector6(system, eigenvalue), eigenvalue};
}

// The eigenvalue that a conic would have, were it an eigenvector. The residuals are summed as squares, so
// that rounding cannot make the sum negative.
double RayleighQuotient(const Conic& conic, const CDenseMatrix& design) {
  const auto [a, b, c, d, e, f] = conic;
  std::vector<double> residuals(design.rows());
  MultiplyMatrixVector(design, conic, residuals);
  return (b * b - 4 * a * c) / DotProduct(residuals, residuals);
}

// For given quadratic coefficients q the best linear ones are -T q, with T = S3^-1 S2^T. That leaves the
// eigenvector of K^-1 (S1 - S2 T) with the one negative eigenvalue.
std::optional<ConicFit> SolveReduced(const CDenseMatrix& scatter) {
  const CDenseMatrix mixed = Block3x3(scatter, kQuadraticTerms, kLinearTerms);
  CDenseMatrix elimination, reduced;
  if (!InvertGaussJordan(Block3x3(scatter, kLinearTerms, kLinearTerms), elimination))
    return std::nullopt;
  ProductABt(elimination, mixed, elimination);
  ProductAB(mixed, elimination, reduced);
  SubtractVectors(Block3x3(scatter, kQuadraticTerms, kQuadraticTerms).Elements(), reduced.Elements(),
                  reduced.Elements());
  SwapMatrixRows(reduced, 0, 2);
  ScaleVector(reduced[0], -0.5, reduced[0]);
  ScaleVector(reduced[2], -0.5, reduced[2]);

  const double pivot = reduced[1][1];
  if (!(std::abs(pivot) >= kSmallestReducedPivot &&
        std::abs(reduced[2][0] - reduced[2][1] * reduced[1][0] / pivot) >= kSmallestReducedPivot))
    return std::nullopt;
  const double eigenvalue = RefineLeastEigenvalue(reduced, CubicEigenvaluesScaled(reduced));
  const std::array<double, 3> quadratic = RightNullVector3(reduced, eigenvalue);
  const auto linear = [&](int64_t i) { return -DotProduct(elimination[i], quadratic); };
  return ConicFit{{quadratic[0], quadratic[1], quadratic[2], linear(0), linear(1), linear(2)}, eigenvalue};
}

}  // namespace

std::optional<ConicFit> FitConic(Points points, ConicMethod method) {
  const CDenseMatrix design = DesignMatrix(points);
  CDenseMatrix scatter;
  ProductAtB(design, design, scatter);
  // The reduced route inverts the block of the linear terms.
  if (method == ConicMethod::Reduced && !IsWellConditioned(Block3x3(scatter, kLinearTerms, kLinearTerms)))
    return std::nullopt;
  if (IsWellConditioned(scatter))
    return method == ConicMethod::Direct ? SolveDirect(scatter) : SolveReduced(scatter);

  // A scatter this near to singular means that some conic fits almost exactly. It must be the only one.
  const std::optional<RankedConics> ranked = RankConics(design);
  if (!ranked || ranked->exactCount > 1)
    return std::nullopt;
  const Conic& conic = ranked->basis.front();
  return ConicFit{conic, RayleighQuotient(conic, design)};
}

std::optional<Conic> ProjectThroughPoints(const Conic& conic, Points points) {
  if (points.empty())
    return conic;
  const std::optional<RankedConics> ranked = RankConics(DesignMatrix(points));
  if (!ranked || ranked->exactCount == 0)
    return std::nullopt;
  Conic projection{};
  for (const Conic& direction : std::span(ranked->basis).first(ranked->exactCount))
    AddScaledVector(direction, DotProduct(direction, conic), projection);
  return projection;
}

}  // namespace qvl::cal::geomfit
