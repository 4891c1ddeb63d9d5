/*
 * Gives the drawings their shared steps: collecting points as separate X and Y arrays, and taking
 * a private descriptor through to pixels. A drawing obtains its copy from DrawingDescriptorOf,
 * moves the relative system with PoseDrawingDescriptor, and then calls ProjectToPixels, which
 * reads that relative system.
 */
#include "transform/draw/drawing_support.h"

#include "foundation/error_report.h"
#include "transform/points/point_list.h"
#include "transform/points/transform_job.h"

namespace qvl::cal {

CoordinateArrays::CoordinateArrays(std::span<const Point2d> points) {
  for (const Point2d point : points)
    Add(point);
}

void CoordinateArrays::Add(Point2d point) {
  x.push_back(point.x);
  y.push_back(point.y);
}

void SegmentArrays::Add(Point2d start, Point2d end) {
  starts.Add(start);
  ends.Add(end);
}

ImageCalibrationDescriptor DrawingDescriptorOf(const ResolvedCalibration& object) {
  std::optional<ImageCalibrationDescriptor> storage;
  // The result is returned by value, so it is complete before `storage` is destroyed.
  return DescriptorForModel(*object.context, object.DescriptorInUse(), storage);
}

bool CheckCalibratedForDrawing(const CCalibrationContext& context) {
  return context.model->calibrated || Refuse(nullptr, ErrorCode::ParameterError,
                                             u"Calibration must be done before calling this function.");
}

bool PoseDrawingDescriptor(const CCalibrationContext& context, ImageCalibrationDescriptor& descriptor,
                           const RigidPose& pose) {
  if (!ApplyPoseToDescriptor(descriptor, pose, !context.model->Supports3d())) {
    return Refuse(
        nullptr, ErrorCode::ParameterError,
        u"Cannot perform this draw operation in a destination image either with constant pixel size or 2D-calibrated.");
  }
  // Reached only if the pose could be applied. It is recorded before the version is stamped, so
  // the stamped descriptor already holds it.
  descriptor.SetPose(CoordinateSystemValue::Relative, pose);
  StampDescriptorVersion(descriptor);
  return true;
}

bool ProjectToPixels(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor,
                     CoordinateArrays& points, std::span<const double> z) {
  TransformJob job = {.source = {&context, &descriptor, CoordinateSystemValue::Relative},
                      .destination = {&context, &descriptor, CoordinateSystemValue::Pixel},
                      .rejectBehind = true};
  double* const x = points.x.data();
  double* const y = points.y.data();
  // The number of points comes from `z`, so X and Y need at least as many entries. An empty `z`
  // counts as success and leaves the points as they are.
  return z.empty() || TransformPointsDispatch(job, std::ssize(z), x, y, z.data(), x, y, nullptr);
}

}  // namespace qvl::cal
