// A depth map is a corrected image whose grey levels are heights in its relative system:
// z = grey level * zReference + extraValue. The largest grey level means that a pixel has no depth.

#include <limits>

#include "foundation/error_report.h"
#include "platform/core/buffer.h"
#include "transform/points/transform_cells.h"

namespace qvl::cal {
namespace {

using core::SampleType;

double MissingDepth(const core::ImageBufferInfo* image) {
  return image && core::BitDepth(image->type) == 8 ? std::numeric_limits<uint8_t>::max()
                                                   : std::numeric_limits<uint16_t>::max();
}

bool CheckDepthImage(const core::ImageBufferInfo* image) {
  if (image == nullptr)
    return Refuse(
        nullptr, ErrorCode::InvalidParameter,
        u"When using Q_DEPTH_MAP, the ContextCalOrImageBufId parameter must be set to an image buffer.");
  if (image->bands != 1 || (image->type != SampleType::UInt8 && image->type != SampleType::UInt16))
    return Refuse(nullptr, ErrorCode::InvalidParameter,
                  u"The given image buffer must be 8- or 16-bit unsigned, with 1 band.");
  return true;
}

// The grey level of the nearest pixel.
double ReadDepthSample(const core::ImageBufferInfo& image, Point2d position) {
  const Point2d fromCorner = position + Point2d{0.5, 0.5};
  const bool inside = fromCorner.x >= 0 && fromCorner.x < static_cast<double>(image.width) &&
                      fromCorner.y >= 0 && fromCorner.y < static_cast<double>(image.height);
  if (!inside)
    return MissingDepth(&image);
  const auto column = static_cast<int64_t>(fromCorner.x);
  const auto row = static_cast<int64_t>(fromCorner.y);
  return image.type == SampleType::UInt8 ? image.Row<uint8_t>(row)[column] : image.Row<uint16_t>(row)[column];
}

// The grey levels are the source's Z values or, without those, its image's.
auto DepthMapToWorldKernel(const PointTransfer& transfer) {
  const ImageCalibrationDescriptor* map = transfer.source.descriptor;
  const core::ImageBufferInfo* image = transfer.sourceZ ? nullptr : transfer.source.depthImage;
  const double missing = MissingDepth(transfer.source.depthImage);
  const RigidPose toDestination = PoseBetween(RelativeOf(transfer.source), transfer.destination);
  return [map, image, missing, toDestination](Point3d pixel) -> std::optional<Point3d> {
    const double depth = image ? ReadDepthSample(*image, WithoutZ(pixel)) : pixel.z;
    if (depth == missing)
      return std::nullopt;
    const Point2d onPlane = ApplyPlanarTransform(map->planarTransform, WithoutZ(pixel));
    return ApplyPose(toDestination, WithZ(onPlane, depth * map->zReference + map->extraValue));
  };
}

auto WorldToDepthMapKernel(const TransformJob& job) {
  const ImageCalibrationDescriptor* map = job.destination.descriptor;
  const RigidPose toRelative = PoseBetween(job.source, RelativeOf(job.destination));
  return [map, toRelative](Point3d point) {
    const Point3d relative = ApplyPose(toRelative, point);
    return WithZ(ApplyPlanarTransform(map->inversePlanarTransform, WithoutZ(relative)),
                 (relative.z - map->extraValue) / map->zReference);
  };
}

}  // namespace

// Depths that the caller gives need no image, and may go to a world without Z.
bool TransformDepthMapToWorld(PointTransfer& transfer) {
  const bool readsImage = !transfer.sourceZ;
  if (readsImage && !CheckDepthImage(transfer.source.depthImage))
    return false;
  if (readsImage && transfer.parameterChecking && !transfer.destinationZ)
    return Refuse(
        nullptr, ErrorCode::InvalidParameter,
        u"When using Q_DEPTH_MAP with a world destination coordinate system, the ZDstArray parameter "
        u"must not be Q_NULL.");
  transfer.ConvertOrReject(tasks::PointOperation::DepthMapToWorld, DepthMapToWorldKernel(transfer));
  return true;
}

bool TransformWorldToDepthMap(PointTransfer& transfer) {
  transfer.ConvertAll(tasks::PointOperation::WorldToDepthMap, WorldToDepthMapKernel(transfer));
  return true;
}

}  // namespace qvl::cal
