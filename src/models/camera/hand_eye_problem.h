#pragma once

#include <array>
#include <span>
#include <vector>

#include "api/context/camera_parameters.h"
#include "api/context/point_record.h"
#include "numeric/levenberg_marquardt.h"

namespace qvl::cal {

// Refines a hand-eye calibration on the points of all its records.
//
// Record j starts with the camera pose N_j: its tool pose, followed by the mean pose of the camera on the
// tool. The problem corrects that to A N_j B, where A moves the robot as a whole and B the camera on the
// tool. Each point has two residuals: where its viewing ray meets the grid's plane, less its world position.
// The parameters are the angles and the translation of A, those of B, the focal scale, and the distortion per
// square pixel. Lengths are in the unit of the world points.
class CRoboticsLeastSquaresProblem final : public LevenbergMarquardtSolver {
 public:
  static constexpr size_t kParameterCount = 14;

  // Both must outlive the problem. There is at least one record, and each has its three poses.
  CRoboticsLeastSquaresProblem(std::span<CalibrationPointRecord> records, CameraParameterRecord& intrinsics);

  // Updates the intrinsics and the records' base, tool and camera. False, with nothing changed, when the
  // result has no positive focal scale. Far-off tool poses can lead there: with the camera turned half round
  // its optical axis, a negative focal scale gives the same lines of sight, only running backwards.
  bool RunHandEyeProblem();

  std::array<double, kParameterCount> StartingParameters() const;
  void Residuals(ConstVectorView parameters, CTable1D<double>& residuals) override;
  bool Jacobian(ConstVectorView parameters, CDenseMatrix& jacobian, ParameterMask mask) override;

 private:
  // From the principal point, in pixels of the x axis's size.
  Point2d Centred(Point2d pixel) const;

  std::span<CalibrationPointRecord> records_;
  CameraParameterRecord& intrinsics_;
  int64_t pointCount_ = 0;
  std::vector<RigidPose> recordPoses_;  // N_j
};

}  // namespace qvl::cal
