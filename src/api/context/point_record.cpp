/*
 * Fills the point tables of a calibration record, describes its fiducial and unit, and reads its
 * points back as lists or as a subset spread over the image. Both StorePointList overloads end in
 * the span form, which sets count, tables and extent together, or in StoreNoPoints, which only
 * marks the record. SelectSpreadPointSubset indexes the tables by pointCount and so relies on that
 * agreement.
 */
#include "api/context/point_record.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numeric>

#include "foundation/error_report.h"
#include "numeric/point_set.h"
#include "numeric/vector.h"

namespace qvl::cal {
namespace {

struct WorldUnit {
  int64_t code;
  std::u16string_view name;
};

// In the order of a fiducial's unit index.
constexpr std::array<WorldUnit, 9> kWorldUnits = {{
    {Q_UNIT_KM, u"km"},
    {Q_UNIT_M, u"m"},
    {Q_UNIT_CM, u"cm"},
    {Q_UNIT_MM, u"mm"},
    {Q_UNIT_UM, u"um"},
    {Q_UNIT_MILE, u"miles"},
    {Q_UNIT_FOOT, u"ft"},
    {Q_UNIT_INCH, u"in"},
    {Q_UNIT_MIL, u"mils"},
}};

// The tables keep what they held; the count and the source say that there is nothing.
void StoreNoPoints(CalibrationPointRecord& record, int64_t count) {
  // The count is kept as given, so it can be negative in an empty record.
  record.pointCount = count;
  record.imageSizeX = record.imageSizeY = Q_DEFAULT;
  record.source = RecordSource::Empty;
}

// Points (1.2, 3) and (4.5, 6.1) give the extent (1, 3) to (5, 7).
PixelExtent WholePixelExtent(std::span<const Point2d> pixels) {
  const auto [low, high] = BoundingBoxOf(pixels);
  return {{std::floor(low.x), std::floor(low.y)}, {std::ceil(high.x), std::ceil(high.y)}};
}

// Moves `count` of the candidates, evenly spaced in the order of one pixel coordinate, into the subset.
void TakeEvenly(const CalibrationPointRecord& record, double Point2d::*coordinate, int64_t count,
                std::vector<int64_t>& candidates, PointSubset& subset) {
  // Also keeps the divisor below from being 0, as when one point is wanted and the half by x is
  // none.
  if (count < 1)
    return;
  // Stable, so candidates with equal coordinates keep their order from the pass before.
  std::ranges::stable_sort(candidates, {},
                           [&](int64_t index) { return record.pixelPoints[index].*coordinate; });

  constexpr int64_t kTaken = -1;
  // Needs at least `count` candidates, or the step would be 0 and each round would hit position 0.
  // Ten candidates and a count of 3 give step 3 and positions 1, 4 and 7.
  const int64_t step = std::ssize(candidates) / count;
  for (int64_t i = 0; i < count; ++i) {
    int64_t& index = candidates[step / 2 + i * step];
    subset.world.push_back(record.worldPoints[index]);
    subset.pixels.push_back(record.pixelPoints[index]);
    // Only marked here, because erasing inside the loop would shift the positions still to come.
    index = kTaken;
  }
  std::erase(candidates, kTaken);
}

}  // namespace

// The range must lie within the table. Later records move down, so references to them no longer
// hold.
void RemoveRecords(CalibrationPointRecordTable& records, int64_t first, int64_t count) {
  records.erase(records.begin() + first, records.begin() + first + count);
}

void StorePointList(CalibrationPointRecord& record, std::span<const Point2d> pixels,
                    std::span<const Point2d> world, std::span<const double> worldZ) {
  if (pixels.empty())
    return StoreNoPoints(record, 0);
  record.pointCount = std::ssize(pixels);
  record.pixelPoints.Assign(pixels);
  record.worldPoints.Assign(world);
  record.hasWorldZ = !worldZ.empty();
  // Zeros stand in for a missing z, so that the table still has one element per point.
  record.worldZ = record.hasWorldZ ? CTable1D<double>(worldZ) : CTable1D<double>(record.pointCount, 0.0);
  record.pixelExtent = WholePixelExtent(pixels);
  if (record.source == RecordSource::Empty)
    record.source = RecordSource::PointList;
}

void StorePointList(CalibrationPointRecord& record, int64_t count, const double* pixelX, const double* pixelY,
                    const double* worldX, const double* worldY, const double* worldZ) {
  if (count < 1)
    return StoreNoPoints(record, count);
  const auto size = static_cast<size_t>(count);
  std::vector<Point2d> pixels(size);
  std::vector<Point2d> world(size);
  for (size_t i = 0; i < size; ++i) {
    pixels[i] = {pixelX[i], pixelY[i]};
    world[i] = {worldX[i], worldY[i]};
  }
  // A null worldZ becomes an empty span, which the other overload takes as no z.
  StorePointList(record, pixels, world, {worldZ, worldZ ? size : 0});
}

bool HasFinitePoints(const CalibrationPointRecord& record) {
  return AreAllFinite(record.pixelPoints) && AreAllFinite(record.worldPoints) && AreAllFinite(record.worldZ);
}

void SetFiducialInfo(CalibrationPointRecord& record, FiducialType type, const GridFiducialContent& content) {
  // Index 3 gives Q_UNIT_MM; a negative index or one past the table gives Q_UNKNOWN.
  const bool knownUnit = content.unitIndex >= 0 && content.unitIndex < std::ssize(kWorldUnits);
  record.fiducialType = type;
  record.unitCode = knownUnit ? kWorldUnits[content.unitIndex].code : Q_UNKNOWN;
  record.fiducialValue = content.mirrorFlag;
  record.fiducialText = content.text;
  // The corners are appended, so those of an earlier fiducial have to go first.
  record.fiducialValues.Clear();
  for (const Point2d& corner : content.outline) {
    record.fiducialValues.AppendToTable(corner.x);
    record.fiducialValues.AppendToTable(corner.y);
  }
}

// Leaves the fiducial's type and the unit alone; RestoreFiducial sets both before it calls this.
void ClearFiducial(CalibrationPointRecord& record) {
  record.fiducialValue = Q_FIDUCIAL_UNMIRRORED;
  record.fiducialText.ClearString();
  record.fiducialValues.Clear();
}

// Assigns through the base class, so the points, source and coordinate systems stay.
void ResetGridParameters(CalibrationPointRecord& record) { static_cast<GridParameters&>(record) = {}; }

std::u16string_view GetWorldUnitName(const CalibrationPointRecord& record) {
  const auto* const unit = std::ranges::find(kWorldUnits, record.unitCode, &WorldUnit::code);
  return unit != kWorldUnits.end() ? unit->name : u"units";
}

std::vector<double> GetPointValueList(const CalibrationPointRecord& record) {
  // All points of a grid share its z offset, whatever worldZ holds.
  if (record.source == RecordSource::Grid)
    return std::vector<double>(record.pointCount, record.gridOffsetZ);
  return {record.worldZ.begin(), record.worldZ.end()};
}

std::vector<double> CopyCoordinates(std::span<const Point2d> points, double Point2d::*coordinate) {
  std::vector<double> values(points.size());
  std::ranges::transform(points, values.begin(), coordinate);
  return values;
}

std::optional<PointSubset> SelectSpreadPointSubset(const CalibrationPointRecord& record, int64_t count) try {
  if (record.pointCount <= count) {
    return PointSubset{{record.worldPoints.begin(), record.worldPoints.end()},
                       {record.pixelPoints.begin(), record.pixelPoints.end()}};
  }
  std::vector<int64_t> candidates(record.pointCount);
  std::iota(candidates.begin(), candidates.end(), 0);
  PointSubset subset;
  TakeEvenly(record, &Point2d::x, count / 2, candidates, subset);
  // The points taken by x are no longer candidates, so none is picked twice. An odd count gives
  // the extra point to y: 5 is 2 by x and 3 by y.
  TakeEvenly(record, &Point2d::y, count - count / 2, candidates, subset);
  return subset;
} catch (const std::bad_alloc&) {
  ReportNoTemporaryBuffer();
  return std::nullopt;
}

}  // namespace qvl::cal
