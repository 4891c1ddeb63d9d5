// An ordinary pixel is reached through the camera and its lens, a corrected one through the relative plane.

#include "transform/points/transform_cells.h"

namespace qvl::cal {
namespace {

// Gives the pixel of a point or a ray in the camera system, unless it lies in or near the focal plane.
auto Projector(const PointTransfer& transfer) {
  const CCalibrationModel3d* model = AsModel3d(*transfer.destination.context->model);
  return
      [model, mapping = model->GetCameraToPixelMapping(*transfer.destination.descriptor),
       rejectBehind = transfer.rejectBehind](Point3d point, double squaredLength) -> std::optional<Point2d> {
        const bool projects = point.z != 0 && point.z * point.z >= squaredLength * kGrazingSineSquared;
        if (!projects || (rejectBehind && point.z < 0))
          return std::nullopt;
        return mapping.Apply(model->DistortPoint(mapping.distortion, WithoutZ(point) / point.z));
      };
}

double SquaredRayLength(const PointTransfer& transfer, Point3d ray) {
  return transfer.skipNormalization ? 1 : SquaredLength(ray);
}

bool WorldToGeneralPixel3d(PointTransfer& transfer) {
  const RigidPose toCamera = PoseBetween(transfer.source, CameraOf(transfer.destination));
  const auto project = Projector(transfer);
  transfer.ConvertOrReject(tasks::PointOperation::WorldToGeneralPixel, [&](Point3d point) {
    const Point3d inCamera = ApplyPose(toCamera, point);
    return project(inCamera, SquaredLength(inCamera));
  });
  return true;
}

bool WorldToGeneralPixel2d(PointTransfer& transfer) {
  const RigidPose toRelative = PoseBetween(transfer.source, RelativeOf(transfer.destination));
  if (!transfer.CheckSourceIsOnPlane(toRelative))
    return false;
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
  const PlanarTransform2x3 toPixel = ComposePlanarTransforms(
      PlanarPartOf(toRelative), transfer.destination.descriptor->inversePlanarTransform);
  transfer.ConvertAll(tasks::PointOperation::WorldToCorrectedPixel,
                      [&](Point3d point) { return ApplyPlanarTransform(toPixel, WithoutZ(point)); });
  return true;
}

bool TransformDirectionToGeneralPixel(PointTransfer& transfer) {
  if (!CheckHasCamera(transfer.destination))
    return false;
  const Matrix3x3 toCamera = PoseBetween(transfer.source, CameraOf(transfer.destination)).rotation;
  const auto project = Projector(transfer);
  transfer.ConvertOrReject(tasks::PointOperation::DirectionToGeneralPixel, [&](Point3d ray) {
    return project(ApplyMatrix3x3(toCamera, ray), SquaredRayLength(transfer, ray));
  });
  return true;
}

bool TransformDirectionToCorrectedPixel(PointTransfer& transfer) {
  const TransformSide& destination = transfer.destination;
  if (!CheckHasCamera(destination))
    return false;
  const Point3d centreOfProjection = PoseBetween(CameraOf(destination), RelativeOf(destination)).translation;
  const Matrix3x3 toRelative = PoseBetween(transfer.source, RelativeOf(destination)).rotation;
  transfer.ConvertOrReject(
      tasks::PointOperation::DirectionToCorrectedPixel, [&](Point3d direction) -> std::optional<Point2d> {
        const Point3d ray = ApplyMatrix3x3(toRelative, direction);
        const auto steps = StepsToPlane(centreOfProjection.z, ray.z, SquaredRayLength(transfer, direction),
                                        transfer.rejectBehind);
        if (!steps)
          return std::nullopt;
        return ApplyPlanarTransform(destination.descriptor->inversePlanarTransform,
                                    WithoutZ(centreOfProjection + *steps * ray));
      });
  return true;
}

}  // namespace qvl::cal
