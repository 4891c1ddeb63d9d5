// The exported conversions of points and measured values.

#include <bit>

#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"
#include "platform/core/buffer.h"
#include "transform/points/point_list.h"
#include "transform/points/result_transform.h"
#include "transform/points/transform_job.h"

namespace qvl::cal {
namespace {

// RefuseParameter runs just when valid is false, and what it returns becomes the result, so
// callers can chain this check with && and stop at the first report.
bool CheckOutput(core::Call* call, bool valid) {
  return valid || RefuseParameter(call, u"Invalid output variable address.");
}

// A type is one direction plus options. The bits that the caller allows are masked away, and what
// is left has to equal one of the two directions exactly, so an option that the call does not
// support is refused along with an unknown direction. The bit count then refuses two array layouts
// asked for at once.
bool CheckTransformType(core::Call* call, int64_t type, int64_t optionalBits) {
  const int64_t direction = type & ~optionalBits;
  if ((direction != Q_FROM_PIXELS && direction != Q_TO_PIXELS) ||
      std::popcount(static_cast<uint64_t>(type & kPointLayoutBits)) > 1)
    return RefuseParameter(call, u"Invalid transformation type.");
  return true;
}

// Nothing, after a report, when the object has no context.
std::optional<ResolvedCalibration> RequireCalibration(core::Call* call, QVL_ID id) {
  // The callers dereference the context without a test of their own, which holds because a null
  // context leaves here as an empty optional.
  const ResolvedCalibration found = ResolveCalibrationContext(id);
  if (found.context != nullptr)
    return found;
  RefuseMissingCalibration(call);
  return std::nullopt;
}

// What all these calls begin with. The rest of their arguments decide which memory is touched, so Run checks
// those on both roads.
struct ConversionCall {
  QVL_ID calibration;

  auto Objects() const { return std::array{Object<kCalibratedObjects | ObjectKinds::Display>(calibration)}; }
  bool Check(core::Call* call) const { return CheckNotDefaultCalibration(call, calibration); }
};

// Converts a single point by treating it as a list of length one.
struct CoordinateCall : ConversionCall {
  static constexpr ExportedFunction kFunction = kQcalTransformCoordinate;
  int64_t type;
  double x, y;
  double *resultX, *resultY;

  // One point has no room for a layout that puts pairs or angles in an array; with pairs, each side has its
  // own Y.
  void Run(core::Call* call) const {
    // Q_POINT_PAIRS is the one layout bit allowed in addition to the point options. Any other
    // layout bit survives the mask in CheckTransformType and fails the comparison with the
    // directions. A refused call leaves both results unwritten.
    if (!CheckOutput(call, resultX && resultY) ||
        !CheckTransformType(call, type, kPointOptionBits | Q_POINT_PAIRS))
      return;
    // The addresses of the struct's own x and y serve as one-element source arrays. They stay
    // valid for the conversion because the call object outlives Run.
    if (const auto found = RequireCalibration(call, calibration))
      TransformPointList2d(*found->context, type, found->descriptor, 1, &x, &y, resultX, resultY);
  }
};

struct CoordinateListCall : ConversionCall {
  static constexpr ExportedFunction kFunction = kQcalTransformCoordinateList;
  int64_t type;
  int64_t count;
  const double *sourceX, *sourceY;
  double *destinationX, *destinationY;

  // A separate Y array is required on both sides when no layout bit is set. With a layout bit,
  // either Y pointer may be null and is passed on as it is, but the first array of each side is
  // still required.
  bool CheckArrays(core::Call* call) const {
    const int64_t layout = type & kPointLayoutBits;
    return CheckInput(call, sourceX && (sourceY || layout != 0)) &&
           CheckOutput(call, destinationX && (destinationY || layout != 0));
  }

  void Run(core::Call* call) const {
    // A count below 1 is refused only while parameter checking is on; the type and the arrays are
    // checked either way. The type comes before the arrays, because CheckArrays reads the layout
    // from it and should see at most one layout bit.
    if (!CheckInput(call, count >= 1 || !core::IsChecking(call)) ||
        !CheckTransformType(call, type, kPointOptionBits | kPointLayoutBits) || !CheckArrays(call))
      return;
    if (const auto found = RequireCalibration(call, calibration))
      TransformPointList2d(*found->context, type, found->descriptor, count, sourceX, sourceY, destinationX,
                           destinationY);
  }
};

// Common part of the three calls that convert one measured value. The derived structs supply the
// option bits, the accepted result types and the conversion itself, and RunWith does the rest in a
// fixed order.
struct ResultCallBase : ConversionCall {
  int64_t type;
  // Cast straight from the caller's integer, so it may hold a value that no enumerator names until
  // RunWith has been told that it is acceptable.
  ResultType resultType;
  double value;
  double* result;

  // An explicit list rather than a range test, so a new result type is refused until it is added
  // here.
  bool IsKnownResultType() const {
    using enum ResultType;
    return resultType == Area || resultType == LengthAlongX || resultType == LengthAlongY ||
           resultType == Length || resultType == Angle;
  }

  // convert(context, descriptor) gives the optional result.
  template <typename Convert>
  void RunWith(core::Call* call, int64_t optionBits, bool acceptsResultType, Convert convert) const {
    // The checks run from output to type to result type to calibration, and the first failure ends
    // the call with its own report and leaves *result untouched.
    if (!CheckOutput(call, result) || !CheckTransformType(call, type, optionBits))
      return;
    if (!acceptsResultType)
      return core::ReportError(call, ErrorCode::InvalidParameter, u"Invalid result type.");
    // Once the checks have passed, *result is always written: a value that has no conversion is
    // stored as kUnconvertible. A caller can thus tell it from a refused call, after which the old
    // content remains.
    if (const auto found = RequireCalibration(call, calibration))
      *result = convert(*found->context, found->descriptor).value_or(kUnconvertible);
  }
};

struct ResultCall : ResultCallBase {
  static constexpr ExportedFunction kFunction = kQcalTransformResult;

  void Run(core::Call* call) const {
    // Just these two options apply to a conversion without a place in the image; the region
    // variant takes all of kPointOptionBits as well. The lambda captures by reference, which is
    // sound because RunWith calls it before returning.
    RunWith(call, Q_REJECT_BEHIND | Q_Y_SCALE_ONLY, IsKnownResultType(),
            [&](auto& context, auto* descriptor) {
              return TransformResultValue(context, type, resultType, descriptor, value);
            });
  }
};

struct ResultInRegionCall : ResultCallBase {
  static constexpr ExportedFunction kFunction = kQcalTransformResultInRegion;
  PixelRegion region;

  void Run(core::Call* call) const {
    RunWith(call, kPointOptionBits | Q_Y_SCALE_ONLY, IsKnownResultType(),
            [&](auto& context, auto* descriptor) {
              return TransformResultInRegionValue(context, type, resultType, descriptor, region, value);
            });
  }
};

// Converts a value at one given position. Angles are the sole result type accepted here, and
// Q_Y_SCALE_ONLY is refused, unlike in the two other result calls.
struct ResultAtPositionCall : ResultCallBase {
  static constexpr ExportedFunction kFunction = kQcalTransformResultAtPosition;
  Point2d position;

  void Run(core::Call* call) const {
    RunWith(call, kPointOptionBits, resultType == ResultType::Angle, [&](auto& context, auto* descriptor) {
      return TransformResultAtPositionValue(context, type, resultType, descriptor, position, value);
    });
  }
};

// Converts points between two named coordinate systems. Check validates the pair of systems and
// the mode, Side turns each system code into one end of a TransformJob, and Run hands the job and
// the arrays to the dispatcher.
struct Coordinate3dListCall : ConversionCall {
  static constexpr ExportedFunction kFunction = kQcalTransformCoordinate3dList;
  static constexpr int64_t kOptionBits = kPointOptionBits | Q_SKIP_NORMALIZATION;
  static constexpr int64_t kDirectionsBit = 0x200000;  // on a system's code, the same as the mode flag

  int64_t sourceSystem, destinationSystem;
  int64_t count;
  const double *sourceX, *sourceY, *sourceZ;
  double *destinationX, *destinationY, *destinationZ;
  int64_t modeFlag;  // 0 for Q_DEFAULT

  // With the options masked away, the remaining value must be 0 or match one mode as a whole.
  // Q_ONTO_PLANE needs pixels as the source. The direction and depth map modes need pixels on
  // exactly one side: pixel to world and world to pixel pass, while world to camera does not.
  bool IsModeValid() const {
    const bool fromPixels = sourceSystem == Q_PIXEL_COORDINATE_SYSTEM;
    const bool toPixels = destinationSystem == Q_PIXEL_COORDINATE_SYSTEM;
    switch (modeFlag & ~kOptionBits) {
      case 0: return true;
      case Q_ONTO_PLANE: return fromPixels;
      case Q_UNIT_DIRECTION_VECTOR:
      case Q_DEPTH_MAP: return fromPixels != toPixels;
      default: return false;
    }
  }

  // The Z arrays are not required; a null one is passed on to the dispatcher.
  bool CheckArrays(core::Call* call) const {
    return (sourceX && sourceY && destinationX && destinationY) ||
           RefuseParameter(call, u"Array pointer must not be NULL.");
  }

  // The base check is called explicitly because this Check hides it. The two system codes are
  // compared whole, so codes that differ just in kDirectionsBit count as different.
  bool Check(core::Call* call) const {
    if (!ConversionCall::Check(call) || !CheckInput(call, count >= 1))
      return false;
    if (sourceSystem == destinationSystem)
      return RefuseParameter(
          call,
          u"QcalTransfromCoordinate3dList() does not support a call with SrcCoordinateSystem == "
          u"DstCoordinateSystem.");
    return CheckArrays(call) && (IsModeValid() || RefuseParameter(call, u"Invalid mode flag."));
  }

  // Builds one end of the job. The directions bit is split off the code: 0x200003 gives system 3
  // with directions set. On a side that is not pixels, Q_UNIT_DIRECTION_VECTOR in the mode has the
  // same effect as the bit. On the pixel side that mode changes nothing, but Q_DEPTH_MAP replaces
  // the system by DepthMap. The returned side points at the context and descriptor, so both must
  // outlive the job.
  TransformSide Side(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor,
                     int64_t code) const {
    TransformSide side{&context, &descriptor, CoordinateSystemValue{code & ~kDirectionsBit},
                       (code & kDirectionsBit) != 0};
    if (code != Q_PIXEL_COORDINATE_SYSTEM)
      side.directions = side.directions || (modeFlag & Q_UNIT_DIRECTION_VECTOR) != 0;
    else if (modeFlag & Q_DEPTH_MAP)
      side.system = CoordinateSystemValue::DepthMap;
    return side;
  }

  void Run(core::Call* call) const {
    // Null arrays are acceptable when there is nothing to convert, so they are tested for a
    // positive count only.
    if (count > 0 && !CheckArrays(call))
      return;
    const auto found = RequireCalibration(call, calibration);
    if (!found)
      return;
    if (!found->context->model->calibrated)
      return core::ReportError(call, ErrorCode::ParameterError,
                               u"Calibration must be done before calling this function.");

    const CCalibrationContext& context = *found->context;
    const ImageCalibrationDescriptor& own = found->DescriptorInUse();
    // DescriptorForModel may place its result here and return a reference to it. The job keeps
    // that address, so the storage has to live until the dispatch is over and cannot move into a
    // narrower scope.
    std::optional<ImageCalibrationDescriptor> storage;
    // The systems that the caller names are the image's own, so the context's cannot stand in for them.
    const auto& descriptor = context.model->Supports3d() ? own : DescriptorForModel(context, own, storage);
    TransformJob job{.source = Side(context, descriptor, sourceSystem),
                     .destination = Side(context, descriptor, destinationSystem),
                     .rejectBehind = (modeFlag & Q_REJECT_BEHIND) != 0,
                     .rejectOutside = (modeFlag & Q_REJECT_OUTSIDE) != 0,
                     .skipNormalization = (modeFlag & Q_SKIP_NORMALIZATION) != 0,
                     .parameterChecking = core::IsChecking(call)};
    // An image that was passed as the calibration also serves as the depth image of the source
    // side. With a context, the member keeps its default.
    if (found->IsImage())
      job.source.depthImage = core::FindBuffer(calibration);
    TransformPointsDispatch(job, count, sourceX, sourceY, sourceZ, destinationX, destinationY, destinationZ);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalTransformCoordinate(QVL_ID contextOrImage, int64_t transformType, double x, double y,
                             double* resultX, double* resultY) {
  Invoke(CoordinateCall{{contextOrImage}, transformType, x, y, resultX, resultY});
}

void QcalTransformCoordinateList(QVL_ID contextOrImage, int64_t transformType, int64_t count,
                                 const double* sourceX, const double* sourceY, double* destinationX,
                                 double* destinationY) {
  Invoke(CoordinateListCall{
      {contextOrImage}, transformType, count, sourceX, sourceY, destinationX, destinationY});
}

void QcalTransformResult(QVL_ID contextOrImage, int64_t transformType, int64_t resultType, double value,
                         double* result) {
  // The nested braces fill the base structs from the outside in: the innermost holds the
  // identifier, the next the members of ResultCallBase. Reordering members there changes which
  // argument lands where.
  Invoke(ResultCall{{{contextOrImage}, transformType, ResultType{resultType}, value, result}});
}

void QcalTransformResultInRegion(QVL_ID contextOrImage, int64_t transformType, int64_t resultType,
                                 int64_t minimumX, int64_t minimumY, int64_t maximumX, int64_t maximumY,
                                 double value, double* result) {
  Invoke(ResultInRegionCall{{{contextOrImage}, transformType, ResultType{resultType}, value, result},
                            {minimumX, minimumY, maximumX, maximumY}});
}

void QcalTransformResultAtPosition(QVL_ID contextOrImage, int64_t transformType, int64_t resultType, double x,
                                   double y, double value, double* result) {
  Invoke(
      ResultAtPositionCall{{{contextOrImage}, transformType, ResultType{resultType}, value, result}, {x, y}});
}

void QcalTransformCoordinate3dList(QVL_ID contextOrImage, int64_t sourceSystem, int64_t destinationSystem,
                                   int64_t count, const double* sourceX, const double* sourceY,
                                   const double* sourceZ, double* destinationX, double* destinationY,
                                   double* destinationZ, int64_t modeFlag) {
  // Q_DEFAULT must become 0 before the struct is built, since the members test the mode bit by bit
  // and would read the bits of Q_DEFAULT as options.
  const int64_t mode = modeFlag == Q_DEFAULT ? 0 : modeFlag;
  Invoke(Coordinate3dListCall{{contextOrImage},
                              sourceSystem,
                              destinationSystem,
                              count,
                              sourceX,
                              sourceY,
                              sourceZ,
                              destinationX,
                              destinationY,
                              destinationZ,
                              mode});
}

// The twins name the same structs as the plain functions above, so a change to a struct's checks
// or members affects both ways of calling.
void QcalTransformCoordinateUnpack(QvlCallRecord* record) { Unpack<CoordinateCall>(record); }
void QcalTransformCoordinateListUnpack(QvlCallRecord* record) { Unpack<CoordinateListCall>(record); }
void QcalTransformResultUnpack(QvlCallRecord* record) { Unpack<ResultCall>(record); }
void QcalTransformResultInRegionUnpack(QvlCallRecord* record) { Unpack<ResultInRegionCall>(record); }
void QcalTransformResultAtPositionUnpack(QvlCallRecord* record) { Unpack<ResultAtPositionCall>(record); }
void QcalTransformCoordinate3dListUnpack(QvlCallRecord* record) { Unpack<Coordinate3dListCall>(record); }
