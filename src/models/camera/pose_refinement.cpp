#include "models/camera/pose_refinement.h"

#include "models/camera/camera_problem.h"

namespace qvl::cal {
namespace {

// The pose of the same plane, tilted the other way against the line of sight to its centre.
RigidPose MirroredAlongSight(const RigidPose& pose) {
  const Point3d sight = pose.translation / Length(pose.translation);
  const auto reflect = [sight](Point3d axis) { return axis - 2 * Dot(axis, sight) * sight; };
  const Point3d x = reflect(MatrixColumn(pose.rotation, 0)), y = reflect(MatrixColumn(pose.rotation, 1));
  const Point3d z = Cross(x, y);
  return {{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z}, pose.translation};
}

}  // namespace

void RefinePose(FitPoints points, bool planar, CameraEstimate& camera,
                const std::optional<RigidPose>& otherStart) {
  double lowestCost = RefineCamera(points, CameraProblemMode::Pose, camera);
  const auto tryStart = [&](const RigidPose& start) {
    CameraEstimate rival{start, camera.focalLength, camera.kappa};
    const double cost = RefineCamera(points, CameraProblemMode::Pose, rival);
    if (cost < lowestCost && rival.worldToCamera.translation.z > 0) {
      lowestCost = cost;
      camera = rival;
    }
  };
  if (otherStart)
    tryStart(*otherStart);
  if (planar)
    tryStart(MirroredAlongSight(camera.worldToCamera));
}

}  // namespace qvl::cal
