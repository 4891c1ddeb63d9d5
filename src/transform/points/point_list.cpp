/*
 * Converts lists of 2D points and angles between pixels and world. The public functions lead to
 * RunWithLayout, which turns the caller's type bits and arrays into one PointListJob with explicit
 * strides. Run then copies the values unchanged if the model is not calibrated, or picks the
 * descriptor to use and hands over to Convert. Convert applies the descriptor's 2x3 transform in
 * parallel blocks where the pixel size is constant, and otherwise leaves the list to the model.
 * Failures are counted in two kinds, because one caller wants only the answers that were not
 * finite.
 */
#include "transform/points/point_list.h"

#include <cmath>
#include <functional>

#include "api/context/context.h"
#include "api/context/finite_answers.h"
#include "models/point_vectors.h"
#include "numeric/angle.h"
#include "transform/points/parallel_runner.h"

namespace qvl::cal {
namespace {

// Resolves one side's arrays and strides from the caller's layout.
template <typename Value>
void ApplyLayout(int64_t layout, Value* x, Value*& y, Value*& angle, int64_t& stride, int64_t& angleStride) {
  // A side without an x array keeps its pointers and strides as given, so no pointer is derived
  // from null.
  if (x == nullptr)
    return;
  // x, y and angle follow each other in one array: point 2 has its x at index 6, its y at 7 and
  // its angle at 8.
  if (layout == Q_POINT_ANGLE_TRIPLES) {
    y = x + 1;
    angle = x + 2;
    stride = angleStride = 3;
  } else if (layout == Q_POINT_PAIRS_AND_ANGLES) {
    // In this layout the caller passes the angles in the y argument. They must be taken from there
    // before y is pointed into the pairs, and they keep their own stride.
    angle = y;
    y = x + 1;
    // A y array given along with Q_POINT_PAIRS wins: the coordinates are then read as two separate
    // arrays.
    stride = 2;
  } else if (layout == Q_POINT_PAIRS && y == nullptr) {
    y = x + 1;
    stride = 2;
  }
}

// Handles the points and angles from block.start on, with indices that count from the start of the
// whole job. Either kind is skipped when its destination is null.
template <typename ConvertPoint, typename ConvertAngle>
void ConvertBlock(const PointListJob& job, IndexRange block, ConvertPoint convertPoint,
                  ConvertAngle convertAngle) {
  const int64_t end = block.start + block.length;
  // A destination for angles implies a source for them, because RunWithLayout clears the one
  // without the other.
  if (job.destinationAngle) {
    for (int64_t i = block.start; i < end; ++i)
      job.destinationAngle[i * job.destinationAngleStride] =
          convertAngle(job.sourceAngle[i * job.sourceAngleStride]);
  }
  if (job.destinationX) {
    for (int64_t i = block.start; i < end; ++i) {
      // Both coordinates are read before either is written, so a list can be converted in place.
      const Point2d point =
          convertPoint(Point2d{job.sourceX[i * job.sourceStride], job.sourceY[i * job.sourceStride]});
      job.destinationX[i * job.destinationStride] = point.x;
      job.destinationY[i * job.destinationStride] = point.y;
    }
  }
}

const PlanarTransform2x3& TransformOf(const ImageCalibrationDescriptor& descriptor, Direction direction) {
  return direction == Direction::PixelToWorld ? descriptor.planarTransform
                                              : descriptor.inversePlanarTransform;
}

// The job's points of one block, as a job of their own.
PointListJob PartOf(const PointListJob& job, IndexRange block) {
  // An absent array must stay null, as null is how later steps tell that it is absent. Others move
  // by whole items: with stride 3, a block that starts at 100 begins 300 values on.
  const auto advance = [](auto* values, int64_t stride, int64_t start) {
    return values ? values + start * stride : values;
  };
  PointListJob part = job;
  part.count = block.length;
  part.sourceX = advance(job.sourceX, job.sourceStride, block.start);
  part.sourceY = advance(job.sourceY, job.sourceStride, block.start);
  part.sourceAngle = advance(job.sourceAngle, job.sourceAngleStride, block.start);
  part.destinationX = advance(job.destinationX, job.destinationStride, block.start);
  part.destinationY = advance(job.destinationY, job.destinationStride, block.start);
  part.destinationAngle = advance(job.destinationAngle, job.destinationAngleStride, block.start);
  return part;
}

// Walks from the job's first item, so a thread must pass its own part here and not the whole job.
int64_t MarkUnconvertible(const PointListJob& job) {
  return MarkUnconvertiblePoints(job.count, {{{job.destinationX, job.destinationStride},
                                              {job.destinationY, job.destinationStride},
                                              {job.destinationAngle, job.destinationAngleStride}}});
}

// One thread's block through the descriptor's 2x3 transform. Returns the number of its points whose answer
// was not finite; they get kUnconvertible.
int64_t ConstantPixelSizeTask(const PointListJob& job, IndexRange block) {
  const PlanarTransform2x3 transform = TransformOf(*job.descriptor, job.direction);
  const PointListJob part = PartOf(job, block);
  // An empty result means that ConvertPlanarList did not take the list, and the loop below
  // converts it point by point.
  if (const std::optional<int64_t> notFinite = ConvertPlanarList(part, transform))
    return *notFinite;
  // Takes the whole job with the block, not the part: ConvertBlock adds block.start itself, and
  // the part's pointers have already been moved by it.
  ConvertBlock(
      job, block, [&](Point2d point) { return ApplyPlanarTransform(transform, point); },
      [&](double degrees) { return TransformAngleByDescriptor(job.direction, *job.descriptor, degrees); });
  return MarkUnconvertible(part);
}

struct Outcome {
  int64_t refused = 0;    // where the model had no answer
  int64_t notFinite = 0;  // where its answer was an infinity or a NaN
};

// The model answers only finite values, and says which of its refusals are for that alone.
Outcome Convert(const CCalibrationContext& context, PointListJob job) {
  Outcome outcome;
  // A 2x3 transform refuses no point, so on this path refused stays 0 and only answers that are
  // not finite count as failures.
  if (job.descriptor->constantPixelSize) {
    outcome.notFinite =
        CountingPointRunner(job.count, tasks::PointOperation::ConstantPixelSize2d,
                            [&](IndexRange block) { return ConstantPixelSizeTask(job, block); });
    return outcome;
  }
  job.nonFiniteCount = &outcome.notFinite;
  outcome.refused = context.model->TransformCoordinateList(job) - outcome.notFinite;
  return outcome;
}

Outcome Run(const CCalibrationContext& context, PointListJob job) {
  if (!context.model->calibrated) {
    // Copies the whole list on this thread. Nothing is checked or marked, so the result reports no
    // failure even if the input holds a NaN.
    ConvertBlock(job, {0, job.count}, std::identity(), std::identity());
    return {};
  }
  // job.descriptor may point into this storage, which therefore has to live until Convert returns.
  std::optional<ImageCalibrationDescriptor> storage;
  job.descriptor = &DescriptorForModel(context, *job.descriptor, storage);
  return Convert(context, job);
}

Outcome RunWithLayout(const CCalibrationContext& context, int64_t type,
                      const ImageCalibrationDescriptor* descriptor, int64_t count, const double* sourceX,
                      const double* sourceY, const double* sourceAngle, double* destinationX,
                      double* destinationY, double* destinationAngle) {
  // type carries the direction, the options and the layout together. What is left after the option
  // and layout bits are cleared is the direction. Without a descriptor the context's own is used.
  PointListJob job{.descriptor = descriptor ? descriptor : &context.descriptor,
                   .direction = DirectionOf(type & ~(kPointOptionBits | kPointLayoutBits)),
                   .rejectBehind = (type & Q_REJECT_BEHIND) != 0,
                   .rejectOutside = (type & Q_REJECT_OUTSIDE) != 0,
                   .count = count,
                   .sourceX = sourceX,
                   .sourceY = sourceY,
                   .sourceAngle = sourceAngle,
                   .destinationX = destinationX,
                   .destinationY = destinationY,
                   .destinationAngle = destinationAngle};
  const int64_t layout = type & kPointLayoutBits;
  ApplyLayout(layout, job.sourceX, job.sourceY, job.sourceAngle, job.sourceStride, job.sourceAngleStride);
  ApplyLayout(layout, job.destinationX, job.destinationY, job.destinationAngle, job.destinationStride,
              job.destinationAngleStride);
  // Has to follow both ApplyLayout calls, since the layout can set or replace the angle pointers.
  if (job.sourceAngle == nullptr)
    job.destinationAngle = nullptr;
  // Comes after the line above, so that a job asking for angles alone, but giving none, ends here
  // with no failures.
  if (count < 1 || (job.destinationX == nullptr && job.destinationAngle == nullptr))
    return {};
  return Run(context, job);
}

Outcome RunOnPoints(const CCalibrationContext& context, Direction direction,
                    const ImageCalibrationDescriptor* descriptor, std::span<const Point2d> source,
                    std::span<Point2d> destination, int64_t options) {
  // The points are passed as one flat array x, y, x, y, which holds only if Point2d has nothing
  // besides its two coordinates.
  static_assert(sizeof(Point2d) == 2 * sizeof(double));
  // The null y arrays make ApplyLayout derive y from x with a stride of 2. The count is the
  // source's, so the destination needs at least as many points.
  return RunWithLayout(context, static_cast<int64_t>(direction) | options | Q_POINT_PAIRS, descriptor,
                       std::ssize(source), reinterpret_cast<const double*>(source.data()), nullptr, nullptr,
                       reinterpret_cast<double*>(destination.data()), nullptr, nullptr);
}

}  // namespace

int64_t TransformPointList2dWithAngles(const CCalibrationContext& context, int64_t type,
                                       const ImageCalibrationDescriptor* descriptor, int64_t count,
                                       const double* sourceX, const double* sourceY,
                                       const double* sourceAngle, double* destinationX, double* destinationY,
                                       double* destinationAngle) {
  const Outcome outcome = RunWithLayout(context, type, descriptor, count, sourceX, sourceY, sourceAngle,
                                        destinationX, destinationY, destinationAngle);
  return outcome.refused + outcome.notFinite;
}

int64_t TransformPointList2d(const CCalibrationContext& context, int64_t type,
                             const ImageCalibrationDescriptor* descriptor, int64_t count,
                             const double* sourceX, const double* sourceY, double* destinationX,
                             double* destinationY) {
  // Null angle arguments do not rule out angles: with Q_POINT_ANGLE_TRIPLES or
  // Q_POINT_PAIRS_AND_ANGLES, ApplyLayout still finds them through the x or y arguments.
  return TransformPointList2dWithAngles(context, type, descriptor, count, sourceX, sourceY, nullptr,
                                        destinationX, destinationY, nullptr);
}

int64_t TransformPoints(const CCalibrationContext& context, Direction direction,
                        const ImageCalibrationDescriptor* descriptor, std::span<const Point2d> source,
                        std::span<Point2d> destination, int64_t options) {
  const Outcome outcome = RunOnPoints(context, direction, descriptor, source, destination, options);
  return outcome.refused + outcome.notFinite;
}

// Does the full conversion and writes the destination like TransformPoints, but leaves the points
// that the model refused out of the count.
int64_t CountNonFiniteConversions(const CCalibrationContext& context, Direction direction,
                                  const ImageCalibrationDescriptor* descriptor,
                                  std::span<const Point2d> source, std::span<Point2d> destination,
                                  int64_t options) {
  return RunOnPoints(context, direction, descriptor, source, destination, options).notFinite;
}

// Uses its own copy of the point as both source and destination. A single failure of either kind
// makes the result empty, so a caller never sees the marker value.
std::optional<Point2d> TransformPoint(const CCalibrationContext& context, Direction direction,
                                      const ImageCalibrationDescriptor* descriptor, Point2d point,
                                      int64_t options) {
  if (TransformPointList2d(context, static_cast<int64_t>(direction) | options, descriptor, 1, &point.x,
                           &point.y, &point.x, &point.y) != 0)
    return std::nullopt;
  return point;
}

double TransformAngleByDescriptor(Direction direction, const ImageCalibrationDescriptor& descriptor,
                                  double degrees) {
  // Two negative pixel sizes are half a turn that the descriptor's angle does not tell of.
  if (descriptor.scaleX == descriptor.scaleY && descriptor.scaleX > 0)
    return NormalizeAngle360(degrees + (direction == Direction::PixelToWorld ? 1 : -1) * descriptor.angle);

  // Otherwise the angle is sent through the matrix as a direction, without the offsets. Positive
  // angles turn towards negative y, hence (cosine, -sine) going in and the minus sign coming out.
  // With m00 = 2, m11 = 1 and zeros beside them, 45 degrees becomes about 26.6.
  const PlanarTransform2x3& m = TransformOf(descriptor, direction);
  const double cosine = std::cos(DegreesToRadians(degrees));
  const double sine = std::sin(DegreesToRadians(degrees));
  return NormalizeAngle360(-Atan2Degrees({m.m00 * cosine - m.m01 * sine, m.m10 * cosine - m.m11 * sine}));
}

// Returns either the caller's descriptor or an adjusted copy in storage, so the reference is good
// only as long as both live. The caller's descriptor is never changed.
const ImageCalibrationDescriptor& DescriptorForModel(const CCalibrationContext& context,
                                                     const ImageCalibrationDescriptor& descriptor,
                                                     std::optional<ImageCalibrationDescriptor>& storage) {
  const CCalibrationModel& model = *context.model;
  if (descriptor.constantPixelSize || !model.calibrated)
    return descriptor;
  // The copy's transform is brought up to date by the model before use.
  if (model.GetMode() == CalibrationMode::Uniform) {
    model.RefreshDescriptorTransform(storage.emplace(descriptor));
    return *storage;
  }
  // A 3D model needs to know where the camera is. A descriptor that does not say so borrows the
  // context's block, together with the stamp that belongs to it, and keeps its other fields.
  if (model.Supports3d() && !descriptor.IsDefined(CoordinateSystemValue::Camera)) {
    storage.emplace(descriptor).Block() = context.descriptor.Block();
    storage->changeStamp = context.descriptor.changeStamp;
    return *storage;
  }
  return descriptor;
}

}  // namespace qvl::cal
