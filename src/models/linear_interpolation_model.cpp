#include "models/linear_interpolation_model.h"

#include <algorithm>
#include <limits>
#include <new>

#include "api/context/context.h"
#include "foundation/error_report.h"
#include "models/extrapolation_points.h"
#include "models/warp_map_rows.h"
#include "platform/image/warp.h"

namespace qvl::cal {
namespace {

// Flatter triangles on the boundary only bridge a side that distortion bends inwards.
constexpr double kTrimmingAngle = 160;

DirectedPoint Apply(const PlanarTransform2x3& t, DirectedPoint source) {
  const Point2d d = source.direction;
  return {ApplyPlanarTransform(t, source.point), {t.m00 * d.x + t.m01 * d.y, t.m10 * d.x + t.m11 * d.y}};
}

// Columns [begin, end) of a row, from a triangle's map of source positions times the map units per pixel. A
// position that the maps' type cannot hold counts as none: cut to that type it would show another pixel.
template <typename Element>
void FillSpan(const TriangleMap& map, double scale, int64_t row, int64_t begin, int64_t end, Element* mapX,
              Element* mapY) {
  const auto fits = [](double value) {
    return value > std::numeric_limits<Element>::min() && value < image::kNoSource<Element>;
  };
  for (int64_t x = begin; x < end; ++x) {
    const Point2d position = scale * map.MapPoint({static_cast<double>(x), static_cast<double>(row)});
    const bool hasSource = fits(position.x) && fits(position.y);
    mapX[x] = hasSource ? static_cast<Element>(position.x) : image::kNoSource<Element>;
    mapY[x] = hasSource ? static_cast<Element>(position.y) : image::kNoSource<Element>;
  }
}

// Interpolates source positions between points whose hull is a rectangle around the maps.
bool FillMapsFromMesh(const WarpMapJob& job, std::span<const Point2d> correctedPoints,
                      std::span<const Point2d> sourcePositions) {
  const double scale = FixedPointScale(job);
  CTriangleMesh mesh;
  if (!mesh.BuildTriangleMesh(correctedPoints) || !mesh.FindLeftSide())
    return false;
  mesh.BuildMeshTriangles();
  mesh.ComputeTriangleMaps(correctedPoints, sourcePositions);

  FillWarpMapRows(job, [&](int64_t row, auto* mapX, auto* mapY) {
    // Column 0 is the first triangle's that reaches beyond it, extrapolated by under a pixel, and the last
    // triangle takes the rest of the row.
    const std::vector<RowSpan> spans = mesh.ComputeRowSpans(row);
    int64_t column = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      const bool isLast = i + 1 == spans.size();
      if (spans[i].endColumn <= 0 && !isLast)
        continue;
      const int64_t end =
          isLast ? job.destinationSizeX : std::clamp(spans[i].endColumn + 1, column, job.destinationSizeX);
      FillSpan(mesh.triangleMaps()[spans[i].triangle], scale, row, column, end, mapX, mapY);
      column = end;
    }
  });
  return true;
}

}  // namespace

void CLinearInterpolationModel::Calibrate(RunOperation /*operation*/) try {
  const CalibrationPointRecord* const record = ownerContext_.LastRecord();
  if (record && pixels_.mesh.BuildTriangleMesh(record->pixelPoints) &&
      world_.mesh.BuildTriangleMesh(record->worldPoints) && pixels_.mesh.TrimMeshBoundary(kTrimmingAngle) &&
      world_.mesh.TrimMeshBoundary(kTrimmingAngle)) {
    pixels_.order = NearestPointIndex(record->pixelPoints);
    world_.order = NearestPointIndex(record->worldPoints);
    status = CalibrationStatus::Calibrated;
  } else {
    pixels_ = world_ = {};
    status = CalibrationStatus::DegeneratePoints;
  }
} catch (const std::bad_alloc&) {
  pixels_ = world_ = {};
  status = CalibrationStatus::NotCalibrated;
  core::ReportError(nullptr, ErrorCode::NotEnoughMemory, u"Not enough host memory to do operation.");
}

bool CLinearInterpolationModel::RestoreParameters(CExchangeStream& /*stream*/) {
  Calibrate(RunOperation::FullCalibration);
  return true;
}

std::optional<DirectedPoint> CLinearInterpolationModel::Interpolate(const Space& from, const Space& to,
                                                                    DirectedPoint source, bool insideOnly) {
  const TriangleLocation location = from.LocateTriangle(source.point);
  if (insideOnly && !location.inside)
    return std::nullopt;

  // Measured from a corner, so that a calibration point gives exactly its partner.
  const TriangleMap map = TriangleMap::Between(location.triangle, from.mesh.points(), to.mesh.points());
  const MeshVertex corner = location.triangle[0];
  return DirectedPoint{to.mesh.points()[corner] + map.MapDirection(source.point - from.mesh.points()[corner]),
                       map.MapDirection(source.direction)};
}

std::optional<DirectedPoint> CLinearInterpolationModel::PixelToWorld(DirectedPoint pixel,
                                                                     bool insideOnly) const {
  pixel.point += imageOffset_;
  const std::optional<DirectedPoint> world = Interpolate(pixels_, world_, pixel, insideOnly);
  return world ? std::optional(Apply(worldToRelative_, *world)) : std::nullopt;
}

std::optional<DirectedPoint> CLinearInterpolationModel::WorldToPixel(DirectedPoint world,
                                                                     bool insideOnly) const {
  std::optional<DirectedPoint> pixel =
      Interpolate(world_, pixels_, Apply(relativeToWorld_, world), insideOnly);
  if (pixel)
    pixel->point -= imageOffset_;
  return pixel;
}

int64_t CLinearInterpolationModel::TransformCoordinateList(const PointListJob& job) {
  const std::lock_guard guard(lock);
  PrepareRelativeOrigin(*job.descriptor);
  const auto convert = [this, &job](DirectedPoint source) {
    return job.direction == Direction::PixelToWorld ? PixelToWorld(source, job.rejectOutside)
                                                    : WorldToPixel(source, job.rejectOutside);
  };
  const auto convertPoint = [convert](Point2d point) {
    const std::optional<DirectedPoint> result = convert({point, {}});
    return result ? std::optional(result->point) : std::nullopt;
  };
  return ConvertPointList(job, convertPoint, convert);
}

// Locating every pixel would be slow. Instead a mesh is laid over the corrected image, of the calibration
// points and of extrapolated ones around them, and its rows are scanned.
bool CLinearInterpolationModel::PrepareTransformImage(const WarpMapJob& job,
                                                      const ImageCalibrationDescriptor& source,
                                                      const ImageCalibrationDescriptor& corrected) try {
  PrepareRelativeOrigin(source);
  std::vector<Point2d> correctedPoints, sourcePositions;
  for (const Point2d pixel : pixels_.mesh.points()) {
    sourcePositions.push_back(pixel - imageOffset_);
    const Point2d world = PixelToWorld({sourcePositions.back(), {}}, /*insideOnly=*/false)->point;
    correctedPoints.push_back(ApplyPlanarTransform(corrected.inversePlanarTransform, world));
  }

  const std::optional<std::vector<Point2d>> extraPoints =
      BuildExtrapolationPoints(correctedPoints, job.destinationSizeX, job.destinationSizeY);
  if (!extraPoints)
    return Refuse(
        nullptr, ErrorCode::InvalidParameter,
        u"QcalTransformImage() requires too much extrapolation. The transformation could not be completed.");
  for (const Point2d point : *extraPoints) {
    const Point2d world = ApplyPlanarTransform(corrected.planarTransform, point);
    correctedPoints.push_back(point);
    sourcePositions.push_back(WorldToPixel({world, {}}, /*insideOnly=*/false)->point);
  }
  return FillMapsFromMesh(job, correctedPoints, sourcePositions);
} catch (const std::bad_alloc&) {
  return RefuseForLackOfMemory();
}

}  // namespace qvl::cal
