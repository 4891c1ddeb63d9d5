/*
 * Connects the camera fit to the calibration context, its stored parameters, point lists and image
 * warps. Calibrate fits the last record, and the displacement methods then turn the fitted camera
 * pose into the poses that the descriptor keeps. Conversions first prepare the intrinsics and one
 * combined pose for their direction, which the list and warp code then reads from the members.
 * What is saved is only a nominal principal point that restoring could not work out again.
 */
#include "models/camera_model.h"

#include "api/context/context.h"
#include "api/context/pixel_size.h"
#include "models/camera/camera_fit.h"
#include "models/camera/map_row.h"
#include "models/point_list_loop.h"
#include "models/point_vectors.h"
#include "models/warp_map_rows.h"
#include "persist/stream/stream_items.h"

namespace qvl::cal {
namespace {

using System = CoordinateSystemValue;

constexpr int64_t kFewestPointsForSearch = 4;
constexpr int64_t kFewestPlanarPoints = 5;
constexpr int64_t kFewestSpatialPoints = 7;

// Saving and restoring find the values by these numbers, so a changed number would no longer match
// streams already written.
enum class Item : int32_t { NominalPrincipalX = 7005, NominalPrincipalY = 7006 };

std::optional<Point2d> ReadNominalPrincipalPoint(CExchangeStream& stream) {
  const std::optional<double> x = ReadDouble(stream, Item::NominalPrincipalX);
  const std::optional<double> y = ReadDouble(stream, Item::NominalPrincipalY);
  // Half a point is of no use: unless both coordinates are there, the caller derives the point
  // from the records.
  return x && y ? std::optional(Point2d{*x, *y}) : std::nullopt;
}

// What stands in for a principal point that is not given, when a stream does not say: the centre of the image
// that the intrinsics were found with, not that of a later displacement. A list of points has no image, and
// the centre of its unknown size, which a fit without a given point would have used, gives way to the point
// that was given.
std::optional<Point2d> NominalPrincipalPointOfRecords(const CCalibrationContext& context) {
  // The calibration records take precedence, and the active ones stand in only when there are
  // none. The last record of the chosen table decides.
  const CalibrationPointRecordTable& records =
      context.calibrationRecords.empty() ? *context.activeRecords : context.calibrationRecords;
  const CameraParameterRecord& parameters = context.cameraParameters;
  if (!records.empty()) {
    const CalibrationPointRecord& record = records.back();
    if (const std::optional<Point2d> centre = ImageCentre(record))
      return centre;
    // Without an image or a given point, the centre comes from the recorded size, with pixel
    // centres at whole numbers: 640 by 480 gives (319.5, 239.5).
    if (!parameters.HasPrincipalPoint())
      return 0.5 *
             Point2d{static_cast<double>(record.imageSizeX) - 1, static_cast<double>(record.imageSizeY) - 1};
  }
  return parameters.HasPrincipalPoint() ? std::optional(parameters.PrincipalPointInForce()) : std::nullopt;
}

// Converts a direction as the difference between its point and a second one `step` away.
template <typename PointKernel>
int64_t ConvertWithDifferences(const PointListJob& job, std::optional<double> step, PointKernel convert) {
  // Without a step only directions fail; plain points still go through `convert`. A direction also
  // fails when either of its two points has no image. The result is the bare difference, not
  // scaled back by the step.
  const auto convertDirected = [convert, step](DirectedPoint source) -> std::optional<DirectedPoint> {
    if (!step)
      return std::nullopt;
    const std::optional<Point2d> point = convert(source.point);
    const std::optional<Point2d> ahead = convert(source.point + *step * source.direction);
    if (!point || !ahead)
      return std::nullopt;
    return DirectedPoint{*point, *ahead - *point};
  };
  return ConvertPointList(job, convert, convertDirected);
}

}  // namespace

bool CCameraModel::AcceptsImageCalibration(const ImageCalibrationDescriptor& descriptor) const {
  // A rotation whose diagonal is all ones is the identity, so this accepts only a robot base that
  // coincides with the system its pose refers to.
  return HasUnitDiagonalAndNoTranslation(descriptor.Pose(System::RobotBase));
}

bool CCameraModel::IsGridSizeValid(int64_t rows, int64_t columns, RunOperation operation) const {
  // Only the smallest grid can have too few points.
  return rows >= 2 && columns >= 2 &&
         (rows > 2 || columns > 2 || HasEnoughPoints(rows * columns, operation, /*nonPlanar=*/false));
}

bool CCameraModel::HasEnoughPoints(int64_t count, RunOperation operation, bool nonPlanar) const {
  // The search applies to displacements alone, so a full calibration keeps the higher limits even
  // when the settings choose that method.
  if (IsDisplacement(operation) && settings_.poseMethod == PoseMethod::RobustSearch)
    return count >= kFewestPointsForSearch;
  return count >= (nonPlanar ? kFewestSpatialPoints : kFewestPlanarPoints);
}

void CCameraModel::Calibrate(RunOperation operation) {
  const CalibrationPointRecord* const record = ownerContext_.LastRecord();
  if (!record) {
    status = CalibrationStatus::NotCalibrated;
    return;
  }
  ImageCalibrationDescriptor& descriptor = ownerContext_.descriptor;
  // The earlier camera pose has to be copied before the fit replaces it in the descriptor, as
  // ApplyDisplacementPose needs both.
  pose_ = descriptor.Pose(System::Camera);
  const Point2d imageOffset{static_cast<double>(descriptor.imageOffsetX),
                            static_cast<double>(descriptor.imageOffsetY)};
  status =
      FitCameraModel(operation, settings_, *record, ownerContext_.cameraParameters, descriptor, imageOffset);
}

// The fit has put the camera where it would be had the points stayed in place. It was they that moved, so the
// camera goes back and the relative system goes to the points.
void CCameraModel::ApplyDisplacementPose() {
  ImageCalibrationDescriptor& descriptor = ownerContext_.descriptor;
  // Must run before the camera is put back, since it uses the fitted pose. If the points moved by
  // +5 along x and the camera stood at 0, the fit puts the camera at -5; its inverse followed by
  // the old pose gives the relative system +5.
  descriptor.SetPose(System::Relative, ComposePoses(descriptor.InversePose(System::Camera), pose_));
  descriptor.SetPose(System::Camera, pose_);
  // The record's coordinates did not change, but from now on they are meant in the relative system
  // that has moved.
  ownerContext_.LastRecord()->worldPointSystem = System::Relative;
}

// The fit has placed the camera in the system of the record's points.
void CCameraModel::ApplyRecordDisplacement() {
  ImageCalibrationDescriptor& descriptor = ownerContext_.descriptor;
  const RigidPose& pointSystem = descriptor.Pose(ownerContext_.LastRecord()->worldPointSystem);
  // ComposePoses applies its first argument first: from the camera into the system of the points,
  // then on through that system's own pose.
  descriptor.SetPose(System::Camera, ComposePoses(descriptor.Pose(System::Camera), pointSystem));
}

// The context stores the intrinsics and the poses. Only a principal point that follows from none of them is
// left.
bool CCameraModel::SaveParameters(CExchangeStream& stream) const {
  const CameraParameterRecord& parameters = ownerContext_.cameraParameters;
  const Point2d nominal = parameters.nominalPrincipalPoint;
  // RestoreParameters falls back to the same function when the stream has no point, so nothing is
  // lost by writing none. An empty result never equals the nominal point, which is then written.
  if (parameters.HasPrincipalPoint() || NominalPrincipalPointOfRecords(ownerContext_) == nominal)
    return true;
  return WriteDouble(stream, nominal.x, Item::NominalPrincipalX) &&
         WriteDouble(stream, nominal.y, Item::NominalPrincipalY);
}

bool CCameraModel::RestoreParameters(CExchangeStream& stream) {
  CameraParameterRecord& parameters = ownerContext_.cameraParameters;
  // Without stored intrinsics or a camera pose there is nothing to restore, and the records are
  // fitted again. The qualified call runs this class's fit even if a derived class overrides
  // Calibrate.
  if (!parameters.Has(CameraValue::FocalScale) || !parameters.Has(CameraValue::Distortion) ||
      !ownerContext_.descriptor.IsDefined(System::Camera)) {
    CCameraModel::Calibrate(RunOperation::FullCalibration);
    return true;
  }

  std::optional<Point2d> nominal = ReadNominalPrincipalPoint(stream);
  if (!nominal)
    nominal = NominalPrincipalPointOfRecords(ownerContext_);
  if (nominal)
    SetNominalValues(parameters, *nominal);
  // Returns true in either case; a missing nominal point shows only in the status.
  status = nominal ? CalibrationStatus::Calibrated : CalibrationStatus::NotCalibrated;
  return true;
}

double CCameraModel::GetCameraToPixelDistortion() const { return ownerContext_.cameraParameters.distortion; }

// The intrinsics change without a new stamp, so they are read every time.
void CCameraModel::LoadIntrinsics(const ImageCalibrationDescriptor& descriptor) {
  const CameraMapping mapping = GetCameraToPixelMapping(descriptor);
  intrinsics_ = {{mapping.scaleX, mapping.scaleY}, {mapping.offsetX, mapping.offsetY}, mapping.distortion};
}

// The intrinsics are loaded before the cache is asked, because a hit returns early and would leave
// old ones in use.
void CCameraModel::PrepareRelativeOrigin(const ImageCalibrationDescriptor& descriptor) {
  LoadIntrinsics(descriptor);
  if (originCache_.Matches(descriptor))
    return;
  cameraToWorld_ = ComposePoses(descriptor.Pose(System::Camera), descriptor.InversePose(System::Relative));
  originCache_.Remember(descriptor);
}

void CCameraModel::PrepareRelativeOriginInverse(const ImageCalibrationDescriptor& descriptor) {
  LoadIntrinsics(descriptor);
  // Each direction has its own cache. With a shared one, preparing one direction would mark the
  // other's pose as current although it had not been computed.
  if (inverseOriginCache_.Matches(descriptor))
    return;
  worldToCamera_ = ComposePoses(descriptor.Pose(System::Relative), descriptor.InversePose(System::Camera));
  inverseOriginCache_.Remember(descriptor);
}

int64_t CCameraModel::TransformCoordinateList(const PointListJob& job) {
  // The lock covers both preparation and conversion, since the conversion reads members that
  // another call's preparation would overwrite.
  const std::lock_guard guard(lock);
  if (job.direction == Direction::PixelToWorld) {
    PrepareRelativeOrigin(*job.descriptor);
    return PixelToWorldList(job);
  }
  PrepareRelativeOriginInverse(*job.descriptor);
  return WorldToPixelList(job);
}

int64_t CCameraModel::PixelToWorldList(const PointListJob& job) const {
  constexpr double kOnePixel = 1;
  const PixelToWorldKernel kernel(intrinsics_, cameraToWorld_);
  if (!lensDistortionOnly) {
    // A returned value ends the call with that value; an empty one leaves the list to the
    // conversions below.
    if (const std::optional<int64_t> refused =
            UnprojectCameraList(job, intrinsics_, cameraToWorld_, job.rejectBehind))
      return *refused;
  }
  // Correcting the lens alone stays in the camera's ideal plane, so no point can fail. The
  // optional only gives the kernel the same form as the others.
  if (lensDistortionOnly)
    return ConvertWithDifferences(job, kOnePixel,
                                  [kernel](Point2d p) { return std::optional(kernel.ToIdeal(p)); });
  if (job.rejectBehind)
    return ConvertWithDifferences(job, kOnePixel,
                                  [kernel](Point2d p) { return kernel.PixelToWorldPointInFront(p); });
  return ConvertWithDifferences(job, kOnePixel, [kernel](Point2d p) { return kernel.PixelToWorldPoint(p); });
}

int64_t CCameraModel::WorldToPixelList(const PointListJob& job) const {
  // The step for directions is one pixel's length in world units. It is looked up only when angles
  // are wanted, and if it is unknown the directions fail while the points still convert.
  const std::optional<double> onePixel = job.destinationAngle ? GetPixelLength(ownerContext_) : std::nullopt;
  const WorldToPixelKernel kernel(intrinsics_, worldToCamera_);
  if (!lensDistortionOnly) {
    if (const std::optional<int64_t> refused =
            ProjectCameraList(job, intrinsics_, worldToCamera_, job.rejectBehind))
      return *refused;
  }
  if (lensDistortionOnly)
    return ConvertWithDifferences(job, onePixel,
                                  [kernel](Point2d p) { return std::optional(kernel.FromIdeal(p)); });
  if (job.rejectBehind)
    return ConvertWithDifferences(job, onePixel,
                                  [kernel](Point2d p) { return kernel.WorldToPixelPointInFront(p); });
  return ConvertWithDifferences(job, onePixel, [kernel](Point2d p) { return kernel.WorldToPixelPoint(p); });
}

bool CCameraModel::PrepareTransformImage(const WarpMapJob& job, const ImageCalibrationDescriptor& source,
                                         const ImageCalibrationDescriptor& corrected) {
  PrepareRelativeOriginInverse(source);

  // When only the lens is corrected, the world is the camera's own plane z = 1.
  const RigidPose worldToCamera = lensDistortionOnly ? RigidPose{.translation = {0, 0, 1}} : worldToCamera_;
  const PlanarTransform2x3& toWorld = corrected.planarTransform;
  // Destination pixel (0, 0) lies at (m02, m12) in the world plane z = 0. The steps along a row
  // and down a column are directions, so they are rotated but not translated.
  const Point3d origin = ApplyPose(worldToCamera, {toWorld.m02, toWorld.m12, 0});
  const Point3d down = ApplyMatrix3x3(worldToCamera.rotation, {toWorld.m01, toWorld.m11, 0});
  const double scale = FixedPointScale(job);
  // Scaling the focal lengths and the principal point makes the pixels come out in the map's
  // fixed-point units directly. The distortion stays unscaled because it acts on the ideal
  // position, before the focal scales.
  const CameraMapRow firstRow{
      .start = origin,
      .step = ApplyMatrix3x3(worldToCamera.rotation, {toWorld.m00, toWorld.m10, 0}),
      .width = job.destinationSizeX,
      .intrinsics = {scale * intrinsics_.focal, scale * intrinsics_.principalPoint, intrinsics_.distortion},
      .grazingSineSquared = lensDistortionOnly ? 0 : kGrazingSineSquared};

  FillWarpMapRows(job, [&](int64_t y, auto* mapX, auto* mapY) {
    CameraMapRow row = firstRow;
    // Each row's start is computed from the first rather than from the row above, so rows do not
    // depend on each other and rounding errors do not add up.
    row.start += static_cast<double>(y) * down;
    FillCameraMapRow(row, mapX, mapY);
  });
  return true;
}

}  // namespace qvl::cal
