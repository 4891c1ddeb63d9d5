/*
 * Picks and runs the conversion between two kinds of coordinates for a list of points. Each side
 * of the job is decoded into a kind, which also refuses unfit systems and Z arrays. The pair of
 * kinds selects a function from a table, and that function works on a PointTransfer, which joins
 * the job with its arrays and gathers the failures. After a successful conversion the outputs are
 * scanned for values that are not finite, and the total goes back into the job. The poses and
 * parameter checks that the conversions share are here as well.
 */
#include "transform/points/transform_job.h"

#include <algorithm>
#include <array>

#include "api/context/finite_answers.h"
#include "foundation/error_report.h"
#include "transform/points/transform_cells.h"

namespace qvl::cal {
namespace {

// A pixel side is split by constantPixelSize, because a corrected pixel needs only a planar
// transform while a general one needs the model.
enum class CoordinateKind { DepthMap, CorrectedPixel, GeneralPixel, Direction, World };

constexpr std::u16string_view kInvalidSystem = u"Invalid coordinate system.";
constexpr std::u16string_view kUndefinedSystem = u"An undefined coordinate system is used.";

// Gives nothing after reporting an error. A Z array beside pixels and an unknown system are
// refused even when `checking` is off; the other tests depend on it.
std::optional<CoordinateKind> DecodeCoordinateKind(const TransformSide& side, bool hasZ, bool checking) {
  using enum CoordinateSystemValue;
  const ImageCalibrationDescriptor& descriptor = *side.descriptor;
  // With directions set, neither this branch nor the pixel one applies, and the system has to pass
  // the test for stored systems further down.
  if (side.system == DepthMap && !side.directions) {
    if (checking && (!descriptor.constantPixelSize || descriptor.zReference == kNotSet))
      return RefuseValue(
          nullptr, ErrorCode::InvalidParameter,
          u"To use Q_DEPTH_MAP, the given calibration must have a constant pixel size and must "
          u"have a valid Z scale.");
    return CoordinateKind::DepthMap;
  }
  if (side.system == Pixel && !side.directions) {
    if (hasZ)
      return RefuseValue(nullptr, ErrorCode::InvalidParameter,
                         u"Z array pointer that corresponds to Q_PIXEL_COORDINATE_SYSTEM must be NULL.");
    return descriptor.constantPixelSize ? CoordinateKind::CorrectedPixel : CoordinateKind::GeneralPixel;
  }

  if (side.system != Absolute && !IsStoredSystem(side.system))
    return RefuseValue(nullptr, ErrorCode::InvalidParameter, kInvalidSystem);
  // The absolute system is not asked about itself: the descriptor counts as usable for it when its
  // relative system is defined.
  if (checking && !descriptor.IsDefined(side.system == Absolute ? Relative : side.system))
    return RefuseValue(nullptr, ErrorCode::InvalidParameter, kUndefinedSystem);
  if (checking && side.directions && !hasZ)
    return RefuseValue(nullptr, ErrorCode::InvalidParameter,
                       u"When using Q_UNIT_DIRECTION_VECTOR, the Z array pointer corresponding to the world "
                       u"coordinates must not be Q_NULL.");
  return side.directions ? CoordinateKind::Direction : CoordinateKind::World;
}

auto WorldToWorldKernel(const RigidPose& pose) {
  return [pose](Point3d point) { return ApplyPose(pose, point); };
}

bool TransformWorldToWorld(PointTransfer& transfer) {
  const RigidPose pose = PoseBetween(transfer.source, transfer.destination);
  // Without a destination Z, Write drops the coordinate. Both checks together make sure that it is
  // zero: the pose keeps the plane, and the sources lie in it. They pass unexamined when parameter
  // checking is off.
  if (!transfer.destinationZ && !(transfer.CheckZMayBeDropped(pose) && transfer.CheckSourceZIsZero()))
    return false;
  transfer.ConvertAll(tasks::PointOperation::WorldToWorld, WorldToWorldKernel(pose));
  return true;
}

// Answers for pairs that kCells lacks, such as pixel to pixel, so the dispatcher can call what it
// looked up without testing for null.
bool RejectUnsupportedPair(PointTransfer& /*transfer*/) {
  return Refuse(nullptr, ErrorCode::InvalidParameter, kInvalidSystem);
}

using CellOperation = bool (*)(PointTransfer&);

struct Cell {
  CoordinateKind from;
  CoordinateKind to;
  CellOperation convert;
};

// The lambda, called on the spot, keeps the short enumerator names local to the table. A new
// conversion needs a row here to be reachable.
constexpr auto kCells = [] {
  using enum CoordinateKind;
  return std::to_array<Cell>({
      {GeneralPixel, World, TransformGeneralPixelToWorld},
      {GeneralPixel, Direction, TransformGeneralPixelToDirection},
      {CorrectedPixel, World, TransformCorrectedPixelToWorld},
      {CorrectedPixel, Direction, TransformCorrectedPixelToDirection},
      {DepthMap, World, TransformDepthMapToWorld},
      {World, GeneralPixel, TransformWorldToGeneralPixel},
      {World, CorrectedPixel, TransformWorldToCorrectedPixel},
      {World, DepthMap, TransformWorldToDepthMap},
      {Direction, GeneralPixel, TransformDirectionToGeneralPixel},
      {Direction, CorrectedPixel, TransformDirectionToCorrectedPixel},
      {World, World, TransformWorldToWorld},
  });
}();

// No pair occurs twice in the table, so the order of its rows does not matter.
CellOperation OperationFor(CoordinateKind from, CoordinateKind to) {
  for (const Cell& cell : kCells) {
    if (cell.from == from && cell.to == to)
      return cell.convert;
  }
  return RejectUnsupportedPair;
}

}  // namespace

bool TransformPointsDispatch(TransformJob& job, int64_t count, const double* sourceX, const double* sourceY,
                             const double* sourceZ, double* destinationX, double* destinationY,
                             double* destinationZ) {
  // The source is decoded first, so its error is the one reported when both sides are wrong.
  const auto from = DecodeCoordinateKind(job.source, sourceZ != nullptr, job.parameterChecking);
  if (!from)
    return false;
  const auto to = DecodeCoordinateKind(job.destination, destinationZ != nullptr, job.parameterChecking);
  if (!to)
    return false;

  // The transfer holds a copy of the job, including any failures already counted in it. A negative
  // count becomes 0, an empty list.
  PointTransfer transfer{
      job, std::max<int64_t>(count, 0), sourceX, sourceY, sourceZ, destinationX, destinationY, destinationZ};
  const bool converted = OperationFor(*from, *to)(transfer);
  if (converted)
    transfer.failedCount +=
        MarkUnconvertiblePoints(transfer.count, {{{destinationX}, {destinationY}, {destinationZ}}});
  // The conversions counted in the copy, so the total has to be carried back, also after a
  // refusal.
  job.failedCount = transfer.failedCount;
  return converted;
}

// Pose leads from a system to the absolute one and InversePose leads back, so any two systems meet
// there, even those of different descriptors. Sameness is judged by the descriptor's address: an
// equal copy elsewhere goes through the composition and picks up its rounding.
RigidPose GetSystemToSystemPose(const ImageCalibrationDescriptor& fromDescriptor, CoordinateSystemValue from,
                                const ImageCalibrationDescriptor& toDescriptor, CoordinateSystemValue to) {
  using enum CoordinateSystemValue;
  // A pose times its inverse is the identity only up to rounding, which the exact plane tests would see.
  if ((&fromDescriptor == &toDescriptor && from == to) || (from == Absolute && to == Absolute))
    return {};
  // The absolute system's pose is the identity, so one stored pose is the answer as it stands.
  if (from == Absolute)
    return toDescriptor.InversePose(to);
  if (to == Absolute)
    return fromDescriptor.Pose(from);
  return ComposePoses(fromDescriptor.Pose(from), toDescriptor.InversePose(to));
}

// `x` and `y` may be the destination arrays themselves, as when WorldToGeneralPixel2d has parked
// its points there. The model returns its number of failures, which adds to those counted so far.
void PointTransfer::ConvertWithModel(const TransformSide& pixelSide, Direction direction, const double* x,
                                     const double* y) {
  failedCount += pixelSide.context->model->TransformCoordinateList({.descriptor = pixelSide.descriptor,
                                                                    .direction = direction,
                                                                    .rejectBehind = rejectBehind,
                                                                    .rejectOutside = rejectOutside,
                                                                    .count = count,
                                                                    .sourceX = x,
                                                                    .sourceY = y,
                                                                    .destinationX = destinationX,
                                                                    .destinationY = destinationY});
}

// A null sourceZ passes, because Read then supplies 0. A NaN differs from 0 and is refused, while
// -0.0 passes.
bool PointTransfer::CheckSourceZIsZero() const {
  if (parameterChecking && sourceZ && std::any_of(sourceZ, sourceZ + count, [](double z) { return z != 0; }))
    return Refuse(
        nullptr, ErrorCode::ParameterError,
        u"This operation requires either to set ZSrcArray to Q_NULL or that all source points have Z "
        u"coordinates set to 0.0.");
  return true;
}

// Looks at the pose alone. Whether the source points lie in their own plane is left to
// CheckSourceZIsZero.
bool PointTransfer::CheckZMayBeDropped(const RigidPose& toDestination) const {
  if (parameterChecking && !destinationZ && PoseLeavesPlane(toDestination))
    return Refuse(nullptr, ErrorCode::InvalidParameter,
                  u"When converting to a world point, the ZDstArray parameter cannot be set to Q_NULL unless "
                  u"source and destination are coplanar.");
  return true;
}

// Both tests are needed: a point at z = 5 misses the plane even when the pose moves nothing, and a
// point at z = 0 misses it when the pose lifts or tilts its plane.
bool PointTransfer::CheckSourceIsOnPlane(const RigidPose& toRelative) const {
  if (!CheckSourceZIsZero())
    return false;
  if (parameterChecking && PoseLeavesPlane(toRelative))
    return Refuse(nullptr, ErrorCode::InvalidParameter,
                  u"When converting world points to pixels, the points must lie on the relative Z=0 plane "
                  u"unless the calibration is 3D.");
  return true;
}

// Does not depend on parameter checking, unlike the checks above, since the projection cannot be
// set up without the camera's pose.
bool CheckCameraIsPlaced(const TransformSide& pixelSide) {
  return pixelSide.descriptor->IsDefined(CoordinateSystemValue::Camera) ||
         Refuse(nullptr, ErrorCode::InvalidParameter, kUndefinedSystem);
}

bool CheckHasCamera(const TransformSide& pixelSide) {
  const ImageCalibrationDescriptor& descriptor = *pixelSide.descriptor;
  // At constant pixel size the camera's place is enough, because rays are met with the relative
  // plane. Otherwise the lens has to be modelled too, which takes a 3D model.
  if (!descriptor.IsDefined(CoordinateSystemValue::Camera) ||
      !(descriptor.constantPixelSize || pixelSide.context->model->Supports3d()))
    return Refuse(nullptr, ErrorCode::ParameterError,
                  u"When using Q_UNIT_DIRECTION_VECTOR, a 3D calibration context is required.");
  return true;
}

}  // namespace qvl::cal
