// A pixel fixes only a ray. Its world point is where that ray meets the relative plane Z = 0.

#include "transform/points/transform_cells.h"

namespace qvl::cal {
namespace {

using tasks::PointOperation;

// Gives a pixel's ray in the camera system, with z = 1.
auto RayCaster(const TransformSide& side) {
  const CCalibrationModel3d* model = AsModel3d(*side.context->model);
  return [model, mapping = model->GetPixelToCameraMapping(*side.descriptor)](Point3d pixel) {
    return WithZ(model->UndistortPoint(mapping.distortion, mapping.Apply(WithoutZ(pixel))), 1);
  };
}

// M (x, y, 1) is the point that a corrected pixel shows, moved by a pose out of the relative system.
Matrix3x3 GetCorrectedPixelToSystemMatrix(const ImageCalibrationDescriptor& descriptor,
                                          const RigidPose& pose) {
  const PlanarTransform2x3& p = descriptor.planarTransform;
  const Matrix3x3& r = pose.rotation;
  const Point3d t = pose.translation;
  return MultiplyMatrix3x3({r[0], r[1], t.x, r[3], r[4], t.y, r[6], r[7], t.z},
                           {p.m00, p.m01, p.m02, p.m10, p.m11, p.m12, 0, 0, 1});
}

Point3d AsDirection(Point3d ray, bool skipNormalization) {
  return skipNormalization ? ray : ray / Length(ray);
}

auto GeneralPixelToWorldKernel3d(const TransformJob& job, const RigidPose& toDestination) {
  const RigidPose camera = PoseBetween(CameraOf(job.source), RelativeOf(job.source));
  return [camera, toDestination, castRay = RayCaster(job.source),
          rejectBehind = job.rejectBehind](Point3d pixel) -> std::optional<Point3d> {
    const Point3d inCamera = castRay(pixel);
    const Point3d ray = ApplyMatrix3x3(camera.rotation, inCamera);
    const auto steps = StepsToPlane(camera.translation.z, ray.z, SquaredLength(inCamera), rejectBehind);
    if (!steps)
      return std::nullopt;
    return ApplyPose(toDestination, WithZ(WithoutZ(camera.translation + *steps * ray), 0));
  };
}

auto GeneralPixelToDirectionKernel(const TransformJob& job) {
  const Matrix3x3 rotation = PoseBetween(CameraOf(job.source), job.destination).rotation;
  return
      [rotation, castRay = RayCaster(job.source), skipNormalization = job.skipNormalization](Point3d pixel) {
        return ApplyMatrix3x3(rotation, AsDirection(castRay(pixel), skipNormalization));
      };
}

auto CorrectedPixelToWorldKernel(const TransformJob& job, const RigidPose& toDestination) {
  const Matrix3x3 toWorld = GetCorrectedPixelToSystemMatrix(*job.source.descriptor, toDestination);
  return [toWorld](Point3d pixel) { return ApplyMatrix3x3(toWorld, {pixel.x, pixel.y, 1}); };
}

// From the centre of projection to the point that the pixel shows.
auto CorrectedPixelToDirectionKernel(const TransformJob& job) {
  const auto toWorld = CorrectedPixelToWorldKernel(job, PoseBetween(RelativeOf(job.source), job.destination));
  const Point3d centre = PoseBetween(CameraOf(job.destination), job.destination).translation;
  return [toWorld, centre, skipNormalization = job.skipNormalization](Point3d pixel) {
    return AsDirection(toWorld(pixel) - centre, skipNormalization);
  };
}

bool GeneralPixelToWorld3d(PointTransfer& transfer) {
  const RigidPose toDestination = PoseBetween(RelativeOf(transfer.source), transfer.destination);
  if (!transfer.CheckZMayBeDropped(toDestination) || !CheckCameraIsPlaced(transfer.source))
    return false;
  transfer.ConvertOrReject(PointOperation::GeneralPixelToWorld,
                           GeneralPixelToWorldKernel3d(transfer, toDestination));
  return true;
}

// Moves the relative coordinates that a 2D model left in the destination arrays to the destination system.
// Without a Z array they stay in a plane: the pose is applied to X and Y only.
void LiftRelativePoints(const PointTransfer& transfer, const RigidPose& toDestination) {
  const PlanarTransform2x3 inPlane = PlanarPartOf(toDestination);
  for (int64_t i = 0; i < transfer.count; ++i) {
    const Point2d onPlane{transfer.destinationX[i], transfer.destinationY[i]};
    if (transfer.failedCount > 0 && onPlane.x == kUnconvertible) {
      if (transfer.destinationZ)
        transfer.destinationZ[i] = kUnconvertible;
    } else if (transfer.destinationZ) {
      transfer.Write(i, ApplyPose(toDestination, WithZ(onPlane, 0)));
    } else {
      transfer.Write(i, ApplyPlanarTransform(inPlane, onPlane));
    }
  }
}

// The model's own relative plane needs no pose: only the Z of its points, which is 0.
void CompleteRelativePoints(const PointTransfer& transfer) {
  if (!transfer.destinationZ)
    return;
  for (int64_t i = 0; i < transfer.count; ++i) {
    const bool failed = transfer.failedCount > 0 && transfer.destinationX[i] == kUnconvertible;
    transfer.destinationZ[i] = failed ? kUnconvertible : 0;
  }
}

bool GeneralPixelToWorld2d(PointTransfer& transfer) {
  transfer.ConvertWithModel(transfer.source, Direction::PixelToWorld, transfer.sourceX, transfer.sourceY);
  if (IsSameSystem(transfer.destination, RelativeOf(transfer.source))) {
    CompleteRelativePoints(transfer);
    return true;
  }
  const RigidPose toDestination = PoseBetween(RelativeOf(transfer.source), transfer.destination);
  if (!transfer.CheckZMayBeDropped(toDestination))
    return false;
  LiftRelativePoints(transfer, toDestination);
  return true;
}

}  // namespace

bool TransformGeneralPixelToWorld(PointTransfer& transfer) {
  return transfer.source.context->model->Supports3d() ? GeneralPixelToWorld3d(transfer)
                                                      : GeneralPixelToWorld2d(transfer);
}

bool TransformGeneralPixelToDirection(PointTransfer& transfer) {
  if (!CheckHasCamera(transfer.source))
    return false;
  transfer.ConvertAll(PointOperation::GeneralPixelToDirection, GeneralPixelToDirectionKernel(transfer));
  return true;
}

bool TransformCorrectedPixelToWorld(PointTransfer& transfer) {
  const RigidPose toDestination = PoseBetween(RelativeOf(transfer.source), transfer.destination);
  if (!transfer.CheckZMayBeDropped(toDestination))
    return false;
  transfer.ConvertAll(PointOperation::CorrectedPixelToWorld,
                      CorrectedPixelToWorldKernel(transfer, toDestination));
  return true;
}

bool TransformCorrectedPixelToDirection(PointTransfer& transfer) {
  if (!CheckHasCamera(transfer.source))
    return false;
  transfer.ConvertAll(PointOperation::CorrectedPixelToDirection, CorrectedPixelToDirectionKernel(transfer));
  return true;
}

}  // namespace qvl::cal
