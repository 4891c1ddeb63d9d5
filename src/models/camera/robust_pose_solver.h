#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "numeric/dense_matrix.h"
#include "numeric/pose.h"
#include "numeric/svd.h"

namespace qvl::cal {

// A world point, and the unit direction in which the camera sees it.
struct Sighting {
  Point3d world;
  Point3d ray;
};

struct PoseHypothesis {
  RigidPose worldToCamera;
  double cost = 0;  // the summed distances between the moved points and their places along the rays
};

// The pose of k >= 4 sightings in closed form, after Ansar and Daniilidis.
//
// The distance between two points is linear in the products x_ij of their unknown depths:
// x_ii + x_jj - 2 (r_i . r_j) x_ij = |P_i - P_j|^2 rho, with rho = 1. That leaves x in a null space of k + 1
// dimensions. Since x_ij x_kl = x_ik x_jl, its coefficients y there satisfy equations that are linear in
// their own products. The depths place the points in the camera's frame, and Horn's method aligns the two
// sets.
class RobustPoseSolver {
 public:
  explicit RobustPoseSolver(int64_t sampleSize);

  std::optional<PoseHypothesis> FitRobustHypothesis(std::span<const Sighting> sample);

 private:
  int64_t MonomialIndex(int64_t i, int64_t j) const;
  int64_t RhoIndex() const { return k_ * (k_ + 1) / 2; }

  void BuildDistanceSystem(std::span<const Sighting> sample);
  bool ExtractNullSpace();
  void BuildRelinearisationSystem();
  void AddRelinearisationRow(int64_t row, int64_t a, int64_t b, int64_t c, int64_t d);
  bool SolveRelinearisation();
  bool RecoverNullSpaceCoefficients();
  void CombineNullSpace();
  bool RecoverDepths();
  void ScaleRays(std::span<const Sighting> sample);
  std::optional<RigidPose> AbsoluteOrientation();
  double SampleResidual(const RigidPose& pose) const;

  int64_t k_;
  CDenseMatrix distanceSystem_;
  CDenseMatrix basis_;  // of its null space, in columns
  CDenseMatrix relinearisationSystem_;
  CDenseMatrix singularValues_;
  CDenseMatrix singularVectors_;
  CDenseMatrix hornMatrix_;
  SvdWorkspace svdWork_;
  std::vector<int64_t> byValue_;
  std::vector<double> coefficientProducts_;
  std::vector<double> coefficients_;
  std::vector<double> depthProducts_;
  std::vector<double> depths_;
  std::vector<Point3d> worldPoints_;
  std::vector<Point3d> cameraPoints_;  // the same points, at their depths along the rays
};

}  // namespace qvl::cal
