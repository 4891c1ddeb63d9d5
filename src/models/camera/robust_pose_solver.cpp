/*
 * Computes the camera pose of one small sample in closed form and rates how well the sample agrees
 * with it. FitRobustHypothesis runs the stages in a fixed order, and each leaves its result in
 * member buffers that the next one reads: the distance equations, their null space, the
 * coefficients in it, the depths, and at last two point sets that a quaternion fit aligns. The
 * buffers are shaped by k_ and rewritten for each sample, so one solver can serve many samples in
 * turn but not two at once. A stage that fails ends the sample without a hypothesis.
 */
#include "models/camera/robust_pose_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "numeric/rotation.h"
#include "numeric/svd.h"
#include "numeric/symmetric_eigen.h"

namespace qvl::cal {
namespace {

// Pairs of different items. Called with n + 1 it counts the pairs of n items that may repeat, so
// the k + 1 coefficients have PairCount(k + 2) products, 15 for k = 4.
constexpr int64_t PairCount(int64_t n) { return n * (n - 1) / 2; }

// The place of the product y_s y_t of n values in the order (0,0), (0,1), ..., (1,1), (1,2), ...
constexpr int64_t ProductIndex(int64_t n, int64_t s, int64_t t) {
  // Sorting makes the order of the arguments irrelevant. For n = 5, (3, 1) gives 5 - 0 + 3 - 1 =
  // 7, after the five products with y_0 and after (1,1) and (1,2).
  const int64_t low = std::min(s, t), high = std::max(s, t);
  return low * n - PairCount(low) + high - low;
}

Point3d PointCentroid(std::span<const Point3d> points) {
  return (1 / static_cast<double>(points.size())) * std::accumulate(points.begin(), points.end(), Point3d{});
}

// Element [a][b] sums world_a camera_b, each measured from its centroid.
std::array<Point3d, 3> CrossCovariance(std::span<const Point3d> world, Point3d worldCentroid,
                                       std::span<const Point3d> camera, Point3d cameraCentroid) {
  std::array<Point3d, 3> covariance{};
  for (size_t i = 0; i < world.size(); ++i) {
    const Point3d from = world[i] - worldCentroid, to = camera[i] - cameraCentroid;
    covariance[0] += from.x * to;
    covariance[1] += from.y * to;
    covariance[2] += from.z * to;
  }
  return covariance;
}

// The quaternion that maximises q^T H q is the best rotation.
void BuildHornMatrix(const std::array<Point3d, 3>& covariance, CDenseMatrix& horn) {
  const Point3d x = covariance[0], y = covariance[1], z = covariance[2];
  // The matrix is symmetric, as the eigenvalue routines need. For two equal point sets the
  // covariance is symmetric too, so the first row is zero beside its diagonal and (1, 0, 0, 0), no
  // rotation, is the best quaternion.
  const Matrix4x4 elements = {x.x + y.y + z.z, y.z - z.y,       z.x - x.z,       x.y - y.x,  //
                              y.z - z.y,       x.x - y.y - z.z, x.y + y.x,       z.x + x.z,  //
                              z.x - x.z,       x.y + y.x,       y.y - x.x - z.z, y.z + z.y,  //
                              x.y - y.x,       z.x + x.z,       y.z + z.y,       z.z - x.x - y.y};
  std::copy(elements.begin(), elements.end(), horn.Elements().begin());
}

std::optional<Quaternion> LargestEigenvector(CDenseMatrix& horn) {
  std::array<double, 4> eigenvalues{}, subdiagonal{};
  // Both calls work in place: horn ends up holding the eigenvectors in its columns, so the caller
  // has to build it anew for each sample.
  TridiagonalizeSymmetric(horn, eigenvalues, subdiagonal);
  if (TridiagonalQl(eigenvalues, subdiagonal, horn) != NumericStatus::Done)
    return std::nullopt;
  const int64_t largest = std::max_element(eigenvalues.begin(), eigenvalues.end()) - eigenvalues.begin();
  return Quaternion{horn[0][largest], horn[1][largest], horn[2][largest], horn[3][largest]};
}

RigidPose PoseFromQuaternionAndCentroids(const Quaternion& turn, Point3d worldCentroid,
                                         Point3d cameraCentroid) {
  RigidPose pose = GetRotationPose(CQuaternionRepresentation(turn));
  // This choice maps the world centroid exactly onto the camera centroid, so the rotation can be
  // found first, from centred points alone.
  pose.translation = cameraCentroid - ApplyMatrix3x3(pose.rotation, worldCentroid);
  return pose;
}

}  // namespace

// For k = 4 there are 6 distance equations in 11 unknowns, which leaves 5 null space columns, and
// 18 relinearisation equations in 15 products. k_ has to stay the first member, because RhoIndex()
// already reads it in these initialisers.
RobustPoseSolver::RobustPoseSolver(int64_t sampleSize)
    : k_(sampleSize),
      distanceSystem_(PairCount(k_), RhoIndex() + 1),
      basis_(RhoIndex() + 1, k_ + 1),
      relinearisationSystem_(PairCount(k_) * (k_ - 1), PairCount(k_ + 2)),
      hornMatrix_(4, 4),
      byValue_(RhoIndex() + 1),
      coefficientProducts_(PairCount(k_ + 2)),
      coefficients_(k_ + 1),
      depthProducts_(RhoIndex() + 1),
      depths_(k_),
      worldPoints_(k_),
      cameraPoints_(k_) {}

std::optional<PoseHypothesis> RobustPoseSolver::FitRobustHypothesis(std::span<const Sighting> sample) {
  BuildDistanceSystem(sample);
  if (!ExtractNullSpace())
    return std::nullopt;
  BuildRelinearisationSystem();
  if (!SolveRelinearisation() || !RecoverNullSpaceCoefficients())
    return std::nullopt;
  CombineNullSpace();
  if (!RecoverDepths())
    return std::nullopt;
  ScaleRays(sample);
  const std::optional<RigidPose> pose = AbsoluteOrientation();
  if (!pose)
    return std::nullopt;
  return PoseHypothesis{*pose, SampleResidual(*pose)};
}

// The products of different depths come first, then the squares, then rho.
int64_t RobustPoseSolver::MonomialIndex(int64_t i, int64_t j) const {
  // For k = 4, (1, 2) gives (8 - 1 - 3) * 1 / 2 - 1 + 2 = 3 and (2, 2) gives 6 + 2 = 8. The places
  // 0 to 5 hold mixed products, 6 to 9 squares and 10 rho.
  const int64_t low = std::min(i, j), high = std::max(i, j);
  return low == high ? PairCount(k_) + low : (2 * k_ - low - 3) * low / 2 - 1 + high;
}

void RobustPoseSolver::BuildDistanceSystem(std::span<const Sighting> sample) {
  FillMatrix(distanceSystem_, 0);
  for (int64_t i = 0; i < k_; ++i) {
    for (int64_t j = i + 1; j < k_; ++j) {
      // The index of a mixed product lies below PairCount(k_), so it doubles as the row number.
      // The row sets four elements and relies on zeros in all others.
      const VectorView row = distanceSystem_[MonomialIndex(i, j)];
      row[MonomialIndex(i, i)] = row[MonomialIndex(j, j)] = 1;
      row[MonomialIndex(i, j)] = -2 * Dot(sample[i].ray, sample[j].ray);
      row[RhoIndex()] = -SquaredLength(sample[i].world - sample[j].world);
    }
  }
}

bool RobustPoseSolver::ExtractNullSpace() {
  if (ComputeSvd(distanceSystem_, singularValues_, singularVectors_, svdWork_) != NumericStatus::Done)
    return false;
  std::iota(byValue_.begin(), byValue_.end(), 0);
  // Sorts indices rather than the values, since the singular vectors have to follow the same
  // order. The k_ + 1 smallest values come first, and their vectors span the null space; with
  // noise or rounding these values need not be exactly zero.
  std::sort(byValue_.begin(), byValue_.end(),
            [this](int64_t a, int64_t b) { return singularValues_[a][a] < singularValues_[b][b]; });
  for (int64_t row = 0; row < basis_.rows(); ++row)
    for (int64_t column = 0; column < basis_.cols(); ++column)
      basis_[row][column] = singularVectors_[row][byValue_[column]];
  return true;
}

void RobustPoseSolver::BuildRelinearisationSystem() {
  int64_t row = 0;
  for (int64_t i = 0; i < k_; ++i) {
    for (int64_t j = i + 1; j < k_; ++j) {
      // Each pair gives one equation and each triple three, so the rows number PairCount(k_) * (k_
      // - 1). For k = 4 that is 6 + 4 * 3 = 18, exactly the rows allocated.
      const int64_t ii = MonomialIndex(i, i), jj = MonomialIndex(j, j), ij = MonomialIndex(i, j);
      AddRelinearisationRow(row++, ii, jj, ij, ij);
      for (int64_t l = j + 1; l < k_; ++l) {
        const int64_t ll = MonomialIndex(l, l), il = MonomialIndex(i, l), jl = MonomialIndex(j, l);
        AddRelinearisationRow(row++, ii, jl, ij, il);
        AddRelinearisationRow(row++, ij, jl, il, jj);
        AddRelinearisationRow(row++, ij, ll, il, jl);
      }
    }
  }
}

// x_a x_b - x_c x_d = 0, in the products of the coefficients.
void RobustPoseSolver::AddRelinearisationRow(int64_t row, int64_t a, int64_t b, int64_t c, int64_t d) {
  const auto term = [&](int64_t s, int64_t t) {
    return basis_[a][s] * basis_[b][t] - basis_[c][s] * basis_[d][t];
  };
  // The elements are written in the order of ProductIndex(k_ + 1, s, t), which
  // RecoverNullSpaceCoefficients relies on. Since y_s y_t equals y_t y_s, the two mixed terms
  // share one column.
  double* element = relinearisationSystem_[row].data();
  for (int64_t s = 0; s <= k_; ++s) {
    *element++ = term(s, s);
    for (int64_t t = s + 1; t <= k_; ++t)
      *element++ = term(s, t) + term(t, s);
  }
}

bool RobustPoseSolver::SolveRelinearisation() {
  return ComputeNullVector(relinearisationSystem_, coefficientProducts_, svdWork_) == NumericStatus::Done;
}

// Any row of the products y_r y_t is a multiple of y. The one of the largest y_r is the most accurate.
bool RobustPoseSolver::RecoverNullSpaceCoefficients() {
  // The first k_ + 1 products are y_0 y_t, so their largest magnitude marks the largest y_t. For y
  // = (1, -3, 2, 0, 0) that is t = 1, and its row (-3, 9, -6, 0, 0) is y times -3.
  const auto firstRow = std::span(coefficientProducts_).first(k_ + 1);
  const auto byMagnitude = [](double a, double b) { return std::abs(a) < std::abs(b); };
  const int64_t largest = std::max_element(firstRow.begin(), firstRow.end(), byMagnitude) - firstRow.begin();
  for (int64_t t = 0; t <= k_; ++t)
    coefficients_[t] = coefficientProducts_[ProductIndex(k_ + 1, largest, t)];
  // The null vector fixes the products only up to a factor. Dividing by the rho they produce makes
  // rho 1 and removes that factor with its sign. Coefficients that are all zero also end here.
  const double rho = DotProduct(coefficients_, basis_[RhoIndex()]);
  if (rho == 0)
    return false;
  for (double& coefficient : coefficients_)
    coefficient /= rho;
  return true;
}

void RobustPoseSolver::CombineNullSpace() { MultiplyMatrixVector(basis_, coefficients_, depthProducts_); }

bool RobustPoseSolver::RecoverDepths() {
  const auto squares = std::span(depthProducts_).subspan(MonomialIndex(0, 0), k_);
  // At most half of the squares are negative after this, so the largest one is not. For k = 4,
  // three negative squares flip the vector and two do not. `squares` is a view of depthProducts_
  // and sees the change.
  if (std::count_if(squares.begin(), squares.end(), [](double square) { return square < 0; }) > k_ / 2)
    ScaleVector(depthProducts_, -1, depthProducts_);
  // Only the farthest depth needs a square root; the others follow from their products with it.
  // With depths 2 and 4, the products 16 and 8 give sqrt(16) = 4 and 8 / 4 = 2.
  const int64_t farthest = std::max_element(squares.begin(), squares.end()) - squares.begin();
  const double farthestDepth = std::sqrt(squares[farthest]);
  for (int64_t i = 0; i < k_; ++i)
    depths_[i] = i == farthest ? farthestDepth : depthProducts_[MonomialIndex(i, farthest)] / farthestDepth;
  // A point must lie in front of the camera. The comparison also turns away zero and NaN depths,
  // such as those from dividing by a farthest depth of zero.
  return std::all_of(depths_.begin(), depths_.end(), [](double depth) { return depth > 0; });
}

void RobustPoseSolver::ScaleRays(std::span<const Sighting> sample) {
  for (int64_t i = 0; i < k_; ++i) {
    worldPoints_[i] = sample[i].world;
    cameraPoints_[i] = depths_[i] * sample[i].ray;
  }
}

std::optional<RigidPose> RobustPoseSolver::AbsoluteOrientation() {
  const Point3d worldCentroid = PointCentroid(worldPoints_), cameraCentroid = PointCentroid(cameraPoints_);
  BuildHornMatrix(CrossCovariance(worldPoints_, worldCentroid, cameraPoints_, cameraCentroid), hornMatrix_);
  const std::optional<Quaternion> turn = LargestEigenvector(hornMatrix_);
  if (!turn)
    return std::nullopt;
  return PoseFromQuaternionAndCentroids(*turn, worldCentroid, cameraCentroid);
}

// Reads the points that ScaleRays stored for the current sample. The sum is not divided by k_, so
// costs compare only between samples of equal size.
double RobustPoseSolver::SampleResidual(const RigidPose& pose) const {
  double sum = 0;
  for (int64_t i = 0; i < k_; ++i)
    sum += Length(ApplyPose(pose, worldPoints_[i]) - cameraPoints_[i]);
  return sum;
}

}  // namespace qvl::cal
