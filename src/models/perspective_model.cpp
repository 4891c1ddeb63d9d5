#include "models/perspective_model.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "api/context/context.h"
#include "foundation/error_report.h"
#include "models/point_list_loop.h"
#include "models/point_vectors.h"
#include "numeric/point_set.h"
#include "persist/stream/stream_sequences.h"
#include "platform/core/sample_type.h"
#include "platform/image/warp.h"

namespace qvl::cal {
namespace {

enum class Item { WorldToPixel = 48, PixelToWorld = 49 };

constexpr int64_t kMostFittedPoints = 100;

Matrix3x3 Homogeneous(const PlanarTransform2x3& t) {
  return {t.m00, t.m01, t.m02, t.m10, t.m11, t.m12, 0, 0, 1};
}
Matrix3x3 Translation(Point2d shift) { return {1, 0, shift.x, 0, 1, shift.y, 0, 0, 1}; }

// Nothing unless the item holds nine values.
std::optional<Matrix3x3> ReadMatrix(CExchangeStream& stream, Item item) {
  Matrix3x3 matrix{};
  const std::optional<std::vector<double>> values = ReadDoubleArray(stream, item);
  if (!values || values->size() != matrix.size())
    return std::nullopt;
  std::copy(values->begin(), values->end(), matrix.begin());
  return matrix;
}

struct PerspectiveKernel {
  std::optional<Point2d> operator()(Point2d point) const {
    const Point3d mapped = ApplyMatrix3x3(homography.matrix, {point.x, point.y, 1});
    // In front of the horizon means w above 0, also where the margin has come to 0.
    const bool accepted = acceptsBehind ? std::abs(mapped.z) >= homography.minimumW
                                        : mapped.z > 0 && mapped.z >= homography.minimumW;
    if (!accepted)
      return std::nullopt;
    return Point2d{mapped.x, mapped.y} / mapped.z;
  }

  // The direction (dx, dy) at (x, y) goes through the map's derivative, d(u / w) = (w du - u dw) / w^2, with
  // the products of the matrix's elements gathered by dx, dy and s = y dx - x dy.
  std::optional<DirectedPoint> operator()(DirectedPoint source) const {
    const std::optional<Point2d> point = (*this)(source.point);
    if (!point)
      return std::nullopt;
    const Matrix3x3& m = homography.matrix;
    const auto [x, y] = source.point;
    const auto [dx, dy] = source.direction;
    const double w = m[6] * x + m[7] * y + m[8];
    const double s = y * dx - x * dy;
    const Point2d change = {
        (m[8] * m[0] - m[2] * m[6]) * dx + (m[0] * m[7] - m[1] * m[6]) * s + (m[8] * m[1] - m[2] * m[7]) * dy,
        (m[3] * m[8] - m[5] * m[6]) * dx + (m[3] * m[7] - m[4] * m[6]) * s +
            (m[4] * m[8] - m[5] * m[7]) * dy};
    return DirectedPoint{*point, change / (w * w)};
  }

  Homography homography;
  bool acceptsBehind;
};

}  // namespace

// A subset that could not be taken has been reported, and leaves the run in progress. Any other lack of
// memory for the fit is reported here and leaves the model uncalibrated.
void CPerspectiveModel::Calibrate(RunOperation /*operation*/) try {
  status = CalibrationStatus::InProgress;
  const CalibrationPointRecord* const record = ownerContext_.LastRecord();
  std::optional<Matrix3x3> matrix;
  if (record) {
    const std::optional<PointSubset> subset =
        SelectSpreadPointSubset(*record, std::min(record->pointCount, kMostFittedPoints));
    if (!subset)
      return;
    matrix = FitHomography(subset->world, subset->pixels);
  }
  if (matrix) {
    SetHomographies(*matrix, Adjugate(*matrix), *record);
  } else {
    core::ReportError(nullptr, ErrorCode::CalibrationError, u"Internal numerical problem.");
    status = CalibrationStatus::NumericalFailure;
  }
} catch (const std::bad_alloc&) {
  ReportNoTemporaryBuffer();
  status = CalibrationStatus::NotCalibrated;
}

void CPerspectiveModel::SetHomographies(const Matrix3x3& worldToPixel, const Matrix3x3& pixelToWorld,
                                        const CalibrationPointRecord& record) {
  worldToPixelHomography_ = NormaliseHomographySign(worldToPixel, record.worldPoints);
  pixelToWorldHomography_ = NormaliseHomographySign(pixelToWorld, record.pixelPoints);
  status = CalibrationStatus::Calibrated;
}

bool CPerspectiveModel::SaveParameters(CExchangeStream& stream) const {
  return WriteDoubleArray(stream, worldToPixelHomography_.matrix, Item::WorldToPixel) &&
         WriteDoubleArray(stream, pixelToWorldHomography_.matrix, Item::PixelToWorld);
}

bool CPerspectiveModel::RestoreParameters(CExchangeStream& stream) {
  const std::optional<Matrix3x3> worldToPixel = ReadMatrix(stream, Item::WorldToPixel);
  const std::optional<Matrix3x3> pixelToWorld = ReadMatrix(stream, Item::PixelToWorld);
  if (!worldToPixel || !pixelToWorld) {
    Calibrate(RunOperation::FullCalibration);
    return true;
  }
  // Without points, no point lies far enough from the horizon to be converted.
  const CalibrationPointRecord* const record = ownerContext_.LastRecord();
  SetHomographies(*worldToPixel, *pixelToWorld, record ? *record : CalibrationPointRecord{});
  return true;
}

// Affine maps on either side leave w as it is.
Homography CPerspectiveModel::ForDescriptor(Direction direction) const {
  const auto between = [](const Matrix3x3& before, const Homography& homography, const Matrix3x3& after) {
    return Homography{MultiplyMatrix3x3(after, MultiplyMatrix3x3(homography.matrix, before)),
                      homography.minimumW};
  };
  return direction == Direction::PixelToWorld
             ? between(Translation(imageOffset_), pixelToWorldHomography_, Homogeneous(worldToRelative_))
             : between(Homogeneous(relativeToWorld_), worldToPixelHomography_, Translation(-imageOffset_));
}

int64_t CPerspectiveModel::TransformCoordinateList(const PointListJob& job) {
  const std::lock_guard guard(lock);
  PrepareRelativeOrigin(*job.descriptor);
  const PerspectiveKernel kernel{ForDescriptor(job.direction), !job.rejectBehind};
  if (const std::optional<int64_t> refused =
          ConvertPerspectiveList(job, kernel.homography, kernel.acceptsBehind))
    return *refused;
  return ConvertPointList(job, kernel, kernel);
}

bool CPerspectiveModel::PrepareTransformImage(const WarpMapJob& job, const ImageCalibrationDescriptor& source,
                                              const ImageCalibrationDescriptor& corrected) {
  PrepareRelativeOriginInverse(source);
  const Matrix3x3 correctedToSource = MultiplyMatrix3x3(ForDescriptor(Direction::WorldToPixel).matrix,
                                                        Homogeneous(corrected.planarTransform));
  image::WarpMatrix matrix{};
  std::transform(correctedToSource.begin(), correctedToSource.end(), matrix.begin(), core::Saturate<float>);
  image::GenerateWarpMaps(matrix, *job.mapX, *job.mapY, job.fractionalBits);
  return true;
}

}  // namespace qvl::cal
