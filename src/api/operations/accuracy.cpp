/*
 * Measures how closely a calibration reproduces the points it was made from, and finds out whether
 * its axes are mirrored between world and pixels. The getters compute on demand: if the validity
 * bit for a kind of error is missing, each active record is converted in 2D or 3D, its distances
 * are totalled, and the summaries are stored in the context. A set bit is relied on without
 * further tests, and this code clears the bits only when it is asked to compute without a
 * calibration or records. Axis detection is independent of these stored errors but builds its
 * descriptor with the same helper.
 */
#include "api/operations/accuracy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "numeric/point_set.h"
#include "transform/points/point_list.h"
#include "transform/points/transform_job.h"

namespace qvl::cal {
namespace {

using System = CoordinateSystemValue;
using Triangle = std::array<Point2d, 3>;

// Keeps sums rather than means so that totals of records can be merged with every point weighing
// the same. Distances 1 and 3 in one record and 5 in another give an overall mean of 9 / 3 = 3,
// not the 3.5 that averaging the two means would give.
struct DistanceTotals {
  double sum = 0;
  double maximum = 0;
  int64_t count = 0;

  void Add(double distance) { Add({distance, distance, 1}); }
  void Add(const DistanceTotals& other) {
    sum += other.sum;
    maximum = std::max(maximum, other.maximum);
    count += other.count;
  }
  // With no points counted the mean is 0, which avoids dividing by zero.
  ErrorSummary Summary() const { return {count > 0 ? sum / static_cast<double>(count) : 0, maximum}; }
};

// The descriptor whose 2D world coordinates are those of a record's points, with the given systems.
ImageCalibrationDescriptor DescriptorForRecord(const CCalibrationContext& context,
                                               const CalibrationPointRecord& record,
                                               const CoordinateSystemBlock& systems) {
  ImageCalibrationDescriptor descriptor = context.descriptor;
  descriptor.Block() = systems;
  // The stamp was copied along with the context's descriptor and no longer describes it once the
  // systems are replaced.
  descriptor.changeStamp = kNoStamp;
  if (record.worldPointSystem != System::Relative)
    descriptor.ResetPose(System::Relative);
  // Has to follow the changes of systems and pose above, so that the transform is refreshed from
  // the final state.
  if (descriptor.constantPixelSize)
    context.model->RefreshDescriptorTransform(descriptor);
  return descriptor;
}

// Points that could not be converted are left out of the sum, the maximum and the count, so they
// neither raise nor lower the mean. The measured span must be at least as long as the converted
// one.
DistanceTotals Compare(std::span<const Point2d> converted, std::span<const Point2d> measured) {
  DistanceTotals totals;
  for (size_t i = 0; i < converted.size(); ++i)
    if (IsConverted(converted[i]))
      totals.Add(std::hypot(converted[i].x - measured[i].x, converted[i].y - measured[i].y));
  return totals;
}

DistanceTotals ComputeRecordErrors2d(const CCalibrationContext& context, const CalibrationPointRecord& record,
                                     const ImageCalibrationDescriptor& descriptor,
                                     CalibrationErrorKind kind) {
  const bool inPixels = kind == CalibrationErrorKind::Pixel;
  std::vector<Point2d> converted(record.pointCount);
  TransformPoints(context, inPixels ? Direction::WorldToPixel : Direction::PixelToWorld, &descriptor,
                  inPixels ? record.worldPoints : record.pixelPoints, converted);
  return Compare(converted, inPixels ? record.pixelPoints : record.worldPoints);
}

// Pixel errors compare projected world points with the measured pixels. For world errors a pixel
// gives no single 3D point but a direction, so the error is the distance of the measured world
// point from the line of sight.
DistanceTotals ComputeRecordErrors3d(const CCalibrationContext& context, const CalibrationPointRecord& record,
                                     const ImageCalibrationDescriptor& descriptor,
                                     CalibrationErrorKind kind) {
  const bool inPixels = kind == CalibrationErrorKind::Pixel;
  std::vector<double> x, y, z(record.worldZ.begin(), record.worldZ.end());
  for (const Point2d point : inPixels ? record.worldPoints : record.pixelPoints) {
    x.push_back(point.x);
    y.push_back(point.y);
  }
  const TransformSide pixels{&context, &descriptor, System::Pixel};
  const TransformSide world{&context, &descriptor, record.worldPointSystem, /*directions=*/!inPixels};
  TransformJob job{inPixels ? world : pixels, inPixels ? pixels : world};
  // The arrays are converted in place, and the pixel side has no Z. If the dispatch fails, the
  // empty totals give this record a zero summary and add nothing to the overall figures.
  if (!TransformPointsDispatch(job, record.pointCount, x.data(), y.data(), inPixels ? z.data() : nullptr,
                               x.data(), y.data(), inPixels ? nullptr : z.data()))
    return {};

  // The camera's origin expressed in the system of the record's world points, where every line of
  // sight starts.
  const Point3d eye =
      GetSystemToSystemPose(descriptor, System::Camera, descriptor, record.worldPointSystem).translation;
  DistanceTotals totals;
  for (int64_t i = 0; i < record.pointCount; ++i) {
    if (!IsConverted({x[i], y[i]}))
      continue;
    // Z is taken from the record because z now holds directions in the world case. For a unit
    // direction the length of the cross product is the distance from the line: with the eye at the
    // origin, direction (0, 0, 1) and point (3, 4, 10), the product is (4, -3, 0) and the distance
    // 5.
    const Point3d worldPoint{record.worldPoints[i].x, record.worldPoints[i].y, record.worldZ[i]};
    totals.Add(inPixels ? Length(Point2d{x[i], y[i]} - record.pixelPoints[i])
                        : Length(Cross(worldPoint - eye, Point3d{x[i], y[i], z[i]})));
  }
  return totals;
}

DistanceTotals ComputeRecordErrors(const CCalibrationContext& context, const CalibrationPointRecord& record,
                                   CalibrationErrorKind kind) {
  if (record.pointCount == 0)
    return {};
  // Uses the coordinate systems stored with the record, not the context's present ones, so moving
  // a system later does not show up as an error.
  const ImageCalibrationDescriptor descriptor =
      DescriptorForRecord(context, record, record.coordinateSystems);
  return record.hasWorldZ ? ComputeRecordErrors3d(context, record, descriptor, kind)
                          : ComputeRecordErrors2d(context, record, descriptor, kind);
}

void EnsureErrors(CCalibrationContext& context, CalibrationErrorKind kind) {
  if ((context.errorValidityFlags & static_cast<uint64_t>(kind)) == 0)
    ComputeCalibrationErrors(context, kind);
}

// The largest triangle that has the first point as a corner. The area is linear in each of the other two, so
// they are corners of the convex hull.
std::optional<Triangle> WidestTriangle(std::span<const Point2d> points) {
  if (points.empty() || !AreAllFinite(points))
    return std::nullopt;
  std::vector<int64_t> hull = ConvexHull(points);
  // Sorting the indices together with the strict comparison below makes ties go to the earliest
  // points in input order, whatever order the hull comes in.
  std::sort(hull.begin(), hull.end());
  std::optional<Triangle> widest;
  double largestArea = 0;
  for (size_t a = 0; a < hull.size(); ++a) {
    for (size_t b = a + 1; b < hull.size(); ++b) {
      const double area = std::abs(Cross(points[hull[a]] - points[0], points[hull[b]] - points[0]));
      // Starting from 0 means that points on one line never qualify and the result stays empty.
      // The cross product is twice the area, which serves equally well for comparing: (0,0),
      // (4,0), (0,3) scores 12.
      if (area > largestArea) {
        largestArea = area;
        widest = {points[0], points[hull[a]], points[hull[b]]};
      }
    }
  }
  return widest;
}

// The sign convention does not affect the outcome, because the caller only compares the answers
// for two triangles.
bool RunsClockwise(const Triangle& triangle) {
  return Orientation(triangle[0], triangle[1], triangle[2]) > 0;
}

}  // namespace

void ComputeCalibrationErrors(CCalibrationContext& context, CalibrationErrorKind kind) {
  // Both kinds are cleared whichever was asked for, and no validity bit is left set, so the next
  // inquiry comes back here and picks up a calibration made in the meantime.
  if (!context.model->calibrated || context.activeRecords->empty()) {
    context.recordPixelErrors.Clear();
    context.recordWorldErrors.Clear();
    // Nor do the overall figures of a calibration that is gone stay to be inquired.
    context.overallPixelErrors = context.overallWorldErrors = {};
    context.errorValidityFlags = 0;
    return;
  }

  const bool inPixels = kind == CalibrationErrorKind::Pixel;
  CTable1D<ErrorSummary>& recordErrors = inPixels ? context.recordPixelErrors : context.recordWorldErrors;
  recordErrors.SetTableCount(std::ssize(*context.activeRecords));
  DistanceTotals overall;
  for (int64_t i = 0; i < recordErrors.count(); ++i) {
    const DistanceTotals totals = ComputeRecordErrors(context, (*context.activeRecords)[i], kind);
    recordErrors[i] = totals.Summary();
    overall.Add(totals);
  }
  (inPixels ? context.overallPixelErrors : context.overallWorldErrors) = overall.Summary();
  // Set last, once the table and the overall figure of this kind are complete; the bit of the
  // other kind is kept.
  context.errorValidityFlags |= static_cast<uint64_t>(kind);
}

ErrorSummary GetRecordPixelError(CCalibrationContext& context, int64_t recordIndex) {
  EnsureErrors(context, CalibrationErrorKind::Pixel);
  // The table can be empty here, because an uncalibrated context clears it even though
  // EnsureErrors has just run.
  return context.recordPixelErrors.ElementOrZero(recordIndex);
}

ErrorSummary GetRecordWorldError(CCalibrationContext& context, int64_t recordIndex) {
  EnsureErrors(context, CalibrationErrorKind::World);
  return context.recordWorldErrors.ElementOrZero(recordIndex);
}

ErrorSummary GetOverallError(CCalibrationContext& context, CalibrationErrorKind kind) {
  EnsureErrors(context, kind);
  return kind == CalibrationErrorKind::Pixel ? context.overallPixelErrors : context.overallWorldErrors;
}

// Returns whether a decision was possible; the answer itself is in axisFlipped, which is false
// whenever this fails. It needs a last record with a triangle of nonzero area whose corners all
// convert.
bool DetectAxisFlip(CCalibrationContext& context) {
  context.axisFlipped = false;
  const CalibrationPointRecord* record = context.LastRecord();
  const std::optional<Triangle> world = record ? WidestTriangle(record->worldPoints) : std::nullopt;
  if (!world)
    return false;

  const ImageCalibrationDescriptor descriptor = DescriptorForRecord(context, *record, context.descriptor);
  Triangle pixels;
  if (TransformPoints(context, Direction::WorldToPixel, &descriptor, *world, pixels) != 0)
    return false;
  // The corners keep their order through the conversion, so a change of turning sense means a
  // mirrored axis. World (0,0), (1,0), (0,1) seen at (0,0), (10,0), (0,-10) counts as flipped;
  // seen at (0,0), (10,0), (0,10) it does not.
  context.axisFlipped = RunsClockwise(pixels) != RunsClockwise(*world);
  return true;
}

}  // namespace qvl::cal
