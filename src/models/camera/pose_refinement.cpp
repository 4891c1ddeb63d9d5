/*
 * Fits the pose from the camera's own start and, if given, a second one, then keeps one result.
 */
#include "models/camera/pose_refinement.h"

#include "models/camera/camera_problem.h"

namespace qvl::cal {

void RefinePose(FitPoints points, CameraEstimate& camera, const std::optional<RigidPose>& otherStart) {
  const double cost = RefineCamera(points, CameraProblemMode::Pose, camera);
  if (!otherStart)
    return;
  CameraEstimate rival{*otherStart, camera.focalLength, camera.kappa};
  // The fit runs first, so the depth tested is the refined one; a tie or a NaN cost keeps the
  // first pose.
  if (RefineCamera(points, CameraProblemMode::Pose, rival) < cost && rival.worldToCamera.translation.z > 0)
    camera = rival;
}

}  // namespace qvl::cal
