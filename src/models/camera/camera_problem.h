#pragma once

#include <array>

#include "models/camera/fit_points.h"
#include "numeric/levenberg_marquardt.h"

namespace qvl::cal {

// What a run may change.
enum class CameraProblemMode { DepthAndIntrinsics, Pose, All };

// Refines a camera. Each point has two residuals: where the camera projects it without distortion, less its
// measured position with the distortion removed. The parameters are the angles about X, Y and Z, the
// translation, the focal length and kappa.
class CCameraLeastSquaresProblem final : public LevenbergMarquardtSolver {
 public:
  static constexpr size_t kParameterCount = 8;

  explicit CCameraLeastSquaresProblem(FitPoints points);

  void SetPoseParameters(const CameraEstimate& camera);
  CameraEstimate GetPoseParameters() const;
  void RunCameraProblem(CameraProblemMode mode);

  void Residuals(ConstVectorView parameters, CTable1D<double>& residuals) override;
  bool Jacobian(ConstVectorView parameters, CDenseMatrix& jacobian, ParameterMask mask) override;

 private:
  FitPoints points_;
  std::array<double, kParameterCount> parameters_{};
};

// One run, from and into `camera`. Returns the cost that is left.
double RefineCamera(FitPoints points, CameraProblemMode mode, CameraEstimate& camera);

}  // namespace qvl::cal
