// A pixel fixes only a ray. Its world point is where that ray meets the relative plane Z = 0.

#include "transform/points/transform_cells.h"

namespace qvl::cal {
namespace {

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

bool GeneralPixelToWorld3d(PointTransfer& transfer) {
  const TransformSide& source = transfer.source;
  const RigidPose toDestination = PoseBetween(RelativeOf(source), transfer.destination);
  if (!transfer.CheckZMayBeDropped(toDestination))
    return false;

  const RigidPose camera = PoseBetween(CameraOf(source), RelativeOf(source));
  const auto castRay = RayCaster(source);
  transfer.ConvertOrReject(
      tasks::PointOperation::GeneralPixelToWorld, [&](Point3d pixel) -> std::optional<Point3d> {
        const Point3d inCamera = castRay(pixel);
        const Point3d ray = ApplyMatrix3x3(camera.rotation, inCamera);
        const auto steps =
            StepsToPlane(camera.translation.z, ray.z, SquaredLength(inCamera), transfer.rejectBehind);
        if (!steps)
          return std::nullopt;
        return ApplyPose(toDestination, WithZ(WithoutZ(camera.translation + *steps * ray), 0));
      });
  return true;
}

// Moves the relative coordinates that a 2D model left in the destination arrays to the destination system.
void LiftRelativePoints(const PointTransfer& transfer, const RigidPose& toDestination) {
  for (int64_t i = 0; i < transfer.count; ++i) {
    if (transfer.failedCount > 0 && transfer.destinationX[i] == kUnconvertible)
      transfer.WriteFailure(i);
    else
      transfer.Write(i, ApplyPose(toDestination, {transfer.destinationX[i], transfer.destinationY[i], 0}));
  }
}

bool GeneralPixelToWorld2d(PointTransfer& transfer) {
  transfer.ConvertWithModel(transfer.source, Direction::PixelToWorld, transfer.sourceX, transfer.sourceY);
  const RigidPose toDestination = PoseBetween(RelativeOf(transfer.source), transfer.destination);
  if (!transfer.CheckZMayBeDropped(toDestination))
    return false;
  LiftRelativePoints(transfer, toDestination);
  return true;
}

Point3d AsDirection(const PointTransfer& transfer, Point3d ray) {
  return transfer.skipNormalization ? ray : ray / Length(ray);
}

}  // namespace

bool TransformGeneralPixelToWorld(PointTransfer& transfer) {
  return transfer.source.context->model->Supports3d() ? GeneralPixelToWorld3d(transfer)
                                                      : GeneralPixelToWorld2d(transfer);
}

bool TransformGeneralPixelToDirection(PointTransfer& transfer) {
  if (!CheckHasCamera(transfer.source))
    return false;
  const Matrix3x3 rotation = PoseBetween(CameraOf(transfer.source), transfer.destination).rotation;
  const auto castRay = RayCaster(transfer.source);
  transfer.ConvertAll(tasks::PointOperation::GeneralPixelToDirection, [&](Point3d pixel) {
    return ApplyMatrix3x3(rotation, AsDirection(transfer, castRay(pixel)));
  });
  return true;
}

bool TransformCorrectedPixelToWorld(PointTransfer& transfer) {
  const RigidPose toDestination = PoseBetween(RelativeOf(transfer.source), transfer.destination);
  if (!transfer.CheckZMayBeDropped(toDestination))
    return false;
  const Matrix3x3 toWorld = GetCorrectedPixelToSystemMatrix(*transfer.source.descriptor, toDestination);
  transfer.ConvertAll(tasks::PointOperation::CorrectedPixelToWorld, [&](Point3d pixel) {
    return ApplyMatrix3x3(toWorld, {pixel.x, pixel.y, 1});
  });
  return true;
}

bool TransformCorrectedPixelToDirection(PointTransfer& transfer) {
  if (!CheckHasCamera(transfer.source))
    return false;
  const TransformSide& destination = transfer.destination;
  const Matrix3x3 toWorld = GetCorrectedPixelToSystemMatrix(
      *transfer.source.descriptor, PoseBetween(RelativeOf(transfer.source), destination));
  const Point3d centreOfProjection = PoseBetween(CameraOf(destination), destination).translation;
  transfer.ConvertAll(tasks::PointOperation::CorrectedPixelToDirection, [&](Point3d pixel) {
    return AsDirection(transfer, ApplyMatrix3x3(toWorld, {pixel.x, pixel.y, 1}) - centreOfProjection);
  });
  return true;
}

}  // namespace qvl::cal
