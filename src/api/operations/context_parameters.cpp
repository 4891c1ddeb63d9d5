/*
 * Passes each parameter request along a chain of handlers until one of them takes it.
 * RouteContextParameter settles which record is meant and asks the record's own handler, then the
 * one for record errors. Only a request that names no record goes on to the context's controls,
 * its geometry and its state. Geometry and state are read-only, but error figures are computed on
 * demand, so even an inquiry needs a context that can be written. The functions at the end wrap a
 * plain type and value into a request for this route.
 */
#include "api/operations/context_parameters.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "api/context/parameter_route.h"
#include "api/operations/accuracy.h"
#include "numeric/scalar.h"
#include "persist/context/save_restore.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

using enum ParameterResult;

// AxesAligned compares results of atan2 with this for equality, so it has to stay the double
// nearest to a right angle.
constexpr double kRightAngle = std::numbers::pi / 2;

// The world vectors of one pixel step along x and along y, at the pixel origin.
struct PixelSteps {
  Point2d alongX;
  Point2d alongY;
};

// Converts the pixels (0, 0), (1, 0) and (0, 1) in place and subtracts the first result from the
// others. With 0.5 units per pixel and no rotation, the steps are (0.5, 0) and (0, 0.5). Empty
// when the model is not calibrated or the conversion does not return 0.
std::optional<PixelSteps> MeasurePixelSteps(const CCalibrationContext& context) {
  std::array<Point2d, 3> points = {{{0, 0}, {1, 0}, {0, 1}}};
  if (!context.model->calibrated ||
      TransformPoints(context, Direction::PixelToWorld, nullptr, points, points) != 0)
    return std::nullopt;
  return PixelSteps{points[1] - points[0], points[2] - points[0]};
}

// These two allow no tolerance.
bool AxesAligned(const CCalibrationContext& context) {
  const std::optional<PixelSteps> steps = MeasurePixelSteps(context);
  // Here atan2 gets x before y, so angles are measured from the y axis. A step (0.5, 0) gives a
  // right angle and (-0.5, 0) its negative, and the absolute value accepts both. The other step
  // must point along positive y: (0, 0.5) gives 0, but (0, -0.5) gives pi and fails.
  return steps && std::abs(std::atan2(steps->alongX.x, steps->alongX.y)) == kRightAngle &&
         std::atan2(steps->alongY.x, steps->alongY.y) == 0;
}

bool AxesNotPerpendicular(const CCalibrationContext& context) {
  const std::optional<PixelSteps> steps = MeasurePixelSteps(context);
  // The left side is the squared cosine between the steps, which needs no square root: (1, 0) and
  // (1, 1) give 1 / 2. The right side is not quite 0, since the rounded right angle has a cosine
  // of about 6e-17. A step of length 0 yields a NaN, which compares as false.
  return steps && Square(Dot(steps->alongX, steps->alongY)) /
                          (SquaredLength(steps->alongX) * SquaredLength(steps->alongY)) >
                      Square(std::cos(kRightAngle));
}

ParameterResult DispatchGeometry(const ResolvedCalibration& object, const ParameterRequest& request) {
  const CCalibrationContext& context = *object.context;
  // A uniform model answers for an image through the transform that it would convert the image's points
  // with; every other model answers from the descriptor as it stands.
  std::optional<ImageCalibrationDescriptor> storage;
  // DescriptorForModel may build its result in storage, so storage is declared first and must live
  // as long as this reference.
  const auto& descriptor = context.model->GetMode() == CalibrationMode::Uniform
                               ? DescriptorForModel(context, object.DescriptorInUse(), storage)
                               : object.DescriptorInUse();
  const bool constant = descriptor.constantPixelSize;
  // With a constant pixel size the axes are reported as not flipped, whatever the context's flag
  // says.
  const bool flipped = context.axisFlipped && !constant;
  const bool upright = descriptor.angle == 0;
  const bool mirrored = descriptor.scaleX < 0 || descriptor.scaleY < 0;
  const auto answer = [&](auto value) { return AnswerReadOnly(request, value); };
  const auto answerAll = [&](const PlanarTransform2x3& transform) {
    return AnswerReadOnlyWith(request, [&] { request.Answer(ElementsOf(transform)); });
  };
  switch (request.type) {
    case Q_AXES_FLIPPED: return answer(flipped);
    case Q_Y_AXIS_SENSE: return answer(flipped ? Q_Y_AXIS_COUNTER_CLOCKWISE : Q_Y_AXIS_CLOCKWISE);
    case Q_AXES_NOT_PERPENDICULAR: return answer(!constant && AxesNotPerpendicular(context));
    case Q_AXES_ALIGNED: return answer(constant ? upright : AxesAligned(context));
    // Differs from Q_AXES_ALIGNED only with a constant pixel size, where a negative scale on
    // either axis makes it false.
    case Q_AXES_ALIGNED_UNMIRRORED: return answer(constant ? upright && !mirrored : AxesAligned(context));
    case Q_UNITS_PER_PIXEL_X: return answer(GetPixelScaleX(context, descriptor));
    case Q_UNITS_PER_PIXEL_Y: return answer(GetPixelScaleY(context, descriptor));
    case Q_PIXEL_ASPECT: return answer(GetPixelAspectRatio(context, descriptor));
    case Q_WORLD_OFFSET_X: return answer(descriptor.offsetX);
    case Q_WORLD_OFFSET_Y: return answer(descriptor.offsetY);
    case Q_PLANAR_ANGLE: return answer(descriptor.angle);
    case Q_PLANAR_TRANSFORM: return answerAll(descriptor.planarTransform);
    case Q_INVERSE_PLANAR_TRANSFORM: return answerAll(descriptor.inversePlanarTransform);
    default: return NotHandled;
  }
}

ParameterResult DispatchState(const ResolvedCalibration& object, const ParameterRequest& request) {
  CCalibrationContext& context = *object.context;
  const CCalibrationModel& model = *context.model;
  const auto answer = [&](auto value) { return AnswerReadOnly(request, value); };
  // The figure is fetched inside the callback and not before, because GetOverallError may have to
  // fill the error tables first.
  const auto answerError = [&](CalibrationErrorKind kind, double ErrorSummary::*value) {
    return AnswerReadOnlyWith(request, [&] { request.Answer(GetOverallError(context, kind).*value); });
  };
  switch (request.type) {
    case Q_IS_CALIBRATED: return answer(model.calibrated);
    case Q_RUN_STATUS: return answer(model.status);
    case Q_MODEL_MODE: return answer(model.GetMode());
    case Q_MODEL_KIND: return answer(model.Supports3d() ? Q_SPATIAL_MODEL : Q_PLANAR_MODEL);
    case Q_CONTEXT_NAME_LENGTH: return answer(GetContextNameLength(context));
    // Counts the table in use, so after a displacement run these are the displacement records.
    case Q_RECORD_COUNT: return answer(context.activeRecords->size());
    case Q_ALLOCATED_ON: return answer(context.ownerSystemId);
    case Q_STREAM_SIZE:
      return AnswerReadOnlyWith(request, [&] { request.Answer(MeasureContextStream(context).size); });
    case Q_OVERALL_MEAN_PIXEL_ERROR: return answerError(CalibrationErrorKind::Pixel, &ErrorSummary::mean);
    case Q_OVERALL_MAX_PIXEL_ERROR: return answerError(CalibrationErrorKind::Pixel, &ErrorSummary::maximum);
    case Q_OVERALL_MEAN_WORLD_ERROR: return answerError(CalibrationErrorKind::World, &ErrorSummary::mean);
    case Q_OVERALL_MAX_WORLD_ERROR: return answerError(CalibrationErrorKind::World, &ErrorSummary::maximum);
    default: return NotHandled;
  }
}

ParameterResult DispatchContextParameter(const ResolvedCalibration& object, const ParameterRequest& request) {
  return DispatchInTurn(std::array{DispatchContextControl, DispatchGeometry, DispatchState}, object, request);
}

// Serves an empty table as well, where the index is -1 and the error functions answer 0.
ParameterResult DispatchPointParameter(CCalibrationContext& context, const ParameterRequest& request,
                                       int64_t recordIndex) {
  const auto answer = [&](auto getErrors, double ErrorSummary::*value) {
    return AnswerReadOnlyWith(request, [&] { request.Answer(getErrors(context, recordIndex).*value); });
  };
  switch (request.type) {
    case Q_RECORD_MEAN_PIXEL_ERROR: return answer(GetRecordPixelError, &ErrorSummary::mean);
    case Q_RECORD_MAX_PIXEL_ERROR: return answer(GetRecordPixelError, &ErrorSummary::maximum);
    case Q_RECORD_MEAN_WORLD_ERROR: return answer(GetRecordWorldError, &ErrorSummary::mean);
    case Q_RECORD_MAX_WORLD_ERROR: return answer(GetRecordWorldError, &ErrorSummary::maximum);
    default: return NotHandled;
  }
}

// With no record to ask, these two still answer 0, so a caller can inquire about the last record
// of a new context without a special case.
ParameterResult DispatchWithoutRecord(const ParameterRequest& request) {
  const bool known = request.type == Q_RECORD_POINT_COUNT || request.type == Q_RECORD_SOURCE;
  if (known)
    request.Answer(0.0);
  return known ? Done : NotHandled;
}

}  // namespace

ParameterResult RouteContextParameter(const ResolvedCalibration& object, const ParameterRequest& request,
                                      int64_t recordIndex) {
  CalibrationPointRecordTable& records = *object.context->activeRecords;
  const bool named = recordIndex != kLastRecord;
  // With three records, 0 to 2 pass and 3 does not. In an empty table every named index is out of
  // range, so the code below meets an empty table only when no record is named.
  if (named && (recordIndex < 0 || recordIndex >= std::ssize(records)))
    return OutOfRange;
  // This is -1 for an empty table. The conditional below then leaves records[index] unevaluated.
  const int64_t index = named ? recordIndex : std::ssize(records) - 1;

  ParameterResult result = records.empty() ? DispatchWithoutRecord(request)
                                           : DispatchPointRecordParameter(records[index], request);
  if (result == NotHandled)
    result = DispatchPointParameter(*object.context, request, index);
  // A context-wide type that comes with a named record stays NotHandled, instead of giving the
  // context's value as if it were the record's.
  if (result == NotHandled && !named)
    result = DispatchContextParameter(object, request);
  return result;
}

double InquireContextParameter(CCalibrationContext& context, int64_t type) {
  double value = 0;
  // The result is dropped, so a type that no handler takes returns the initial 0 and looks like a
  // parameter whose value is 0.
  RouteContextParameter(ResolvedCalibration::Of(context), ParameterRequest::Inquiry(type, value));
  return value;
}

ParameterResult SetContextParameter(CCalibrationContext& context, int64_t type, double value) {
  return RouteContextParameter(ResolvedCalibration::Of(context), ParameterRequest::Setting(type, value));
}

bool TakesContextParameter(const CCalibrationContext& context, int64_t type, double value) {
  // A check of a control only reads, but the route serves every mode.
  CCalibrationContext& routed = const_cast<CCalibrationContext&>(context);
  const ParameterRequest check = {type, ParameterMode::CheckControl, value};
  // An accepted check comes back as Done. A refused value and an unknown type both give false.
  return RouteContextParameter(ResolvedCalibration::Of(routed), check) == ParameterResult::Done;
}

}  // namespace qvl::cal
