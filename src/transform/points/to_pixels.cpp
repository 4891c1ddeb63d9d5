// An ordinary pixel is reached through the camera and its lens, a corrected one through the relative plane.

#include "transform/points/transform_cells.h"

namespace qvl::cal {
namespace {

using tasks::PointOperation;

// The camera of a job's destination.
class Projector {
 public:
  // Needs a 3D model. The world route is taken only when Supports3d() holds, and CheckHasCamera
  // demands the same of a destination without constant pixel size. The mapping is read through
  // model_, which must stay declared before it.
  explicit Projector(const TransformJob& job)
      : model_(AsModel3d(*job.destination.context->model)),
        mapping_(model_->GetCameraToPixelMapping(*job.destination.descriptor)),
        rejectBehind_(job.rejectBehind) {}

  // The pixel of a point or a ray in the camera system, unless it lies in or near the focal plane.
  std::optional<Point2d> ProjectCameraPoint(Point3d point, double squaredLength) const {
    // Comparing squares avoids a root and makes the limit depend on the angle alone, not on the
    // distance. The separate test of z stops a zero vector, for which both sides are 0, before the
    // division.
    const bool projects = point.z != 0 && point.z * point.z >= squaredLength * kGrazingSineSquared;
    if (!projects || (rejectBehind_ && point.z < 0))
      return std::nullopt;
    // The division by z comes first, because the distortion works on the normalized image plane.
    // Without rejectBehind a point behind the camera is mirrored through the centre: x = 1 and z =
    // -2 give -0.5.
    return mapping_.Apply(model_->DistortPoint(mapping_.distortion, WithoutZ(point) / point.z));
  }

 private:
  const CCalibrationModel3d* model_;
  CameraMapping mapping_;
  bool rejectBehind_;
};

// With skipNormalization the ray counts as one of unit length, so a ray of another length shifts
// the grazing limit.
double SquaredRayLength(Point3d ray, bool skipNormalization) {
  return skipNormalization ? 1 : SquaredLength(ray);
}

// The length is taken after the move into the camera system, since the grazing test concerns the
// line of sight from the camera's centre.
auto WorldToGeneralPixelKernel3d(const TransformJob& job) {
  const RigidPose toCamera = PoseBetween(job.source, CameraOf(job.destination));
  return [toCamera, projector = Projector(job)](Point3d point) {
    const Point3d inCamera = ApplyPose(toCamera, point);
    return projector.ProjectCameraPoint(inCamera, SquaredLength(inCamera));
  };
}

// A direction has no position, so only the rotation of the pose applies to it.
auto DirectionToGeneralPixelKernel(const TransformJob& job) {
  const Matrix3x3 toCamera = PoseBetween(job.source, CameraOf(job.destination)).rotation;
  return [toCamera, projector = Projector(job), skipNormalization = job.skipNormalization](Point3d ray) {
    const Point3d inCamera = ApplyMatrix3x3(toCamera, ray);
    return projector.ProjectCameraPoint(inCamera, SquaredRayLength(inCamera, skipNormalization));
  };
}

// The move into the relative plane and the step to pixels are folded into one transform. Dropping
// z is exact only for points in that plane, which the caller tests when parameter checking is on.
auto WorldToCorrectedPixelKernel(const TransformJob& job, const RigidPose& toRelative) {
  const PlanarTransform2x3 toPixel =
      ComposePlanarTransforms(PlanarPartOf(toRelative), job.destination.descriptor->inversePlanarTransform);
  return [toPixel](Point3d point) { return ApplyPlanarTransform(toPixel, WithoutZ(point)); };
}

// The pixel lies where the ray from the centre of projection meets the relative plane.
auto DirectionToCorrectedPixelKernel(const TransformJob& job) {
  const TransformSide plane = RelativeOf(job.destination);
  // The translation of the camera-to-relative pose is the centre of projection in relative
  // coordinates, where every ray starts.
  const RigidPose camera = PoseBetween(CameraOf(plane), plane);
  const Point3d centre = camera.translation;
  // By way of the camera, whose turn also decides which rays meet the plane.
  const Matrix3x3 toRelative =
      MultiplyMatrix3x3(camera.rotation, PoseBetween(job.source, CameraOf(plane)).rotation);
  const PlanarTransform2x3 toPixel = plane.descriptor->inversePlanarTransform;
  return [centre, toRelative, toPixel, job](Point3d direction) -> std::optional<Point2d> {
    const Point3d ray = ApplyMatrix3x3(toRelative, direction);
    const double squaredLength = SquaredRayLength(direction, job.skipNormalization);
    // The length of `direction` serves for `ray` too, as a rotation keeps it. With the centre at z
    // = -10 and a ray of (1, 0, 2), the step count is 10 / 2 = 5, and the plane is met 5 units
    // along x from the centre.
    const auto steps = StepsToPlane(centre.z, ray.z, squaredLength, job.rejectBehind);
    if (!steps)
      return std::nullopt;
    return ApplyPlanarTransform(toPixel, WithoutZ(centre + *steps * ray));
  };
}

bool WorldToGeneralPixel3d(PointTransfer& transfer) {
  if (!CheckCameraIsPlaced(transfer.destination))
    return false;
  transfer.ConvertOrReject(PointOperation::WorldToGeneralPixel, WorldToGeneralPixelKernel3d(transfer));
  return true;
}

// Points in the model's own relative plane go to it as they are; others are first moved into that plane.
bool WorldToGeneralPixel2d(PointTransfer& transfer) {
  const TransformSide relative = RelativeOf(transfer.destination);
  const RigidPose toRelative = PoseBetween(transfer.source, relative);
  if (!transfer.CheckSourceIsOnPlane(toRelative))
    return false;
  // The model can read the caller's arrays directly here, which saves a pass over the list.
  if (IsSameSystem(transfer.source, relative)) {
    transfer.ConvertWithModel(transfer.destination, Direction::WorldToPixel, transfer.sourceX,
                              transfer.sourceY);
    return true;
  }
  // The moved points are parked in the destination arrays, and the model then converts them in
  // place, so no buffer is needed.
  const PlanarTransform2x3 inPlane = PlanarPartOf(toRelative);
  for (int64_t i = 0; i < transfer.count; ++i)
    transfer.Write(i, ApplyPlanarTransform(inPlane, WithoutZ(transfer.Read(i))));
  transfer.ConvertWithModel(transfer.destination, Direction::WorldToPixel, transfer.destinationX,
                            transfer.destinationY);
  return true;
}

}  // namespace

bool TransformWorldToGeneralPixel(PointTransfer& transfer) {
  return transfer.destination.context->model->Supports3d() ? WorldToGeneralPixel3d(transfer)
                                                           : WorldToGeneralPixel2d(transfer);
}

bool TransformWorldToCorrectedPixel(PointTransfer& transfer) {
  const RigidPose toRelative = PoseBetween(transfer.source, RelativeOf(transfer.destination));
  if (!transfer.CheckSourceIsOnPlane(toRelative))
    return false;
  // A planar transform refuses no point, hence ConvertAll. Results that are not finite are caught
  // later by TransformPointsDispatch.
  transfer.ConvertAll(PointOperation::WorldToCorrectedPixel,
                      WorldToCorrectedPixelKernel(transfer, toRelative));
  return true;
}

bool TransformDirectionToGeneralPixel(PointTransfer& transfer) {
  if (!CheckHasCamera(transfer.destination))
    return false;
  transfer.ConvertOrReject(PointOperation::DirectionToGeneralPixel, DirectionToGeneralPixelKernel(transfer));
  return true;
}

// The check comes before the kernel is made, because the kernel reads the camera's pose at once.
bool TransformDirectionToCorrectedPixel(PointTransfer& transfer) {
  if (!CheckHasCamera(transfer.destination))
    return false;
  transfer.ConvertOrReject(PointOperation::DirectionToCorrectedPixel,
                           DirectionToCorrectedPixelKernel(transfer));
  return true;
}

}  // namespace qvl::cal
