#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "api/context/coordinate_system_block.h"
#include "api/context/grid_fiducial_content.h"
#include "api/context/parameter_request.h"
#include "api/context/types.h"
#include "foundation/point.h"
#include "foundation/table.h"
#include "foundation/wide_string.h"

namespace qvl::cal {

// The values are those of the stream.
enum class RecordSource : int32_t { Empty = 0, Grid = 1, PointList = 2 };

struct PixelExtent {
  Point2d minimum;
  Point2d maximum;
};

// How the grid of a record was described, and what its fiducial said.
struct GridParameters {
  static constexpr double kDefaultSpacing = 1;
  static constexpr int64_t kDefaultCount = 3;
  static constexpr int64_t kFiducialValueCount = 8;

  double rowSpacing = kDefaultSpacing;  // negative when the y axis runs counter-clockwise from the x axis
  double columnSpacing = kDefaultSpacing;
  int64_t rowCount = kDefaultCount;
  int64_t columnCount = kDefaultCount;
  double gridOffsetX = 0;
  double gridOffsetY = 0;
  double gridOffsetZ = 0;
  GridKind gridType = GridKind::Dots;

  FiducialType fiducialType = FiducialType::None;
  int64_t unitCode = Q_UNKNOWN;
  int64_t fiducialValue = Q_FIDUCIAL_UNMIRRORED;
  CQVLString fiducialText;
  CTable1D<double> fiducialValues;  // empty, or x and y of the four corners of its outline
};

// The input of one calibration call.
struct CalibrationPointRecord : GridParameters {
  // StorePointList keeps these in step: each table has pointCount elements, if that is positive.
  int64_t pointCount = 0;
  CTable1D<Point2d> pixelPoints;
  CTable1D<Point2d> worldPoints;
  CTable1D<double> worldZ;  // zeros unless hasWorldZ
  bool hasWorldZ = false;
  PixelExtent pixelExtent;  // rounded outwards to whole pixels

  CoordinateSystemBlock coordinateSystems;  // the context's, when the points were taken
  CoordinateSystemValue worldPointSystem = CoordinateSystemValue::Absolute;
  int64_t imageSizeX = Q_DEFAULT;
  int64_t imageSizeY = Q_DEFAULT;
  RecordSource source = RecordSource::Empty;
};

using CalibrationPointRecordTable = std::vector<CalibrationPointRecord>;

void RemoveRecords(CalibrationPointRecordTable& records, int64_t first, int64_t count);

// The lists are equally long, except that worldZ may be empty. An empty record becomes a point list; set the
// source to Grid beforehand to keep it one. Without points, the record is only marked empty, and its tables
// stay as they were: store into a new record.
void StorePointList(CalibrationPointRecord& record, std::span<const Point2d> pixels,
                    std::span<const Point2d> world, std::span<const double> worldZ = {});

// The same from separate coordinates, of which worldZ may be null.
void StorePointList(CalibrationPointRecord& record, int64_t count, const double* pixelX, const double* pixelY,
                    const double* worldX, const double* worldY, const double* worldZ);

bool HasFinitePoints(const CalibrationPointRecord& record);

void SetFiducialInfo(CalibrationPointRecord& record, FiducialType type, const GridFiducialContent& content);
void ClearFiducial(CalibrationPointRecord& record);
void ResetGridParameters(CalibrationPointRecord& record);

std::u16string_view GetWorldUnitName(const CalibrationPointRecord& record);

// Answers the Q_RECORD_ types, but for the errors. Only a grid's record has more than its points and its
// source.
ParameterResult DispatchPointRecordParameter(CalibrationPointRecord& record, const ParameterRequest& request);

// What Q_TEXT_CAPACITY answers, in characters with the terminator.
inline constexpr int64_t kUnitNameCapacity = 16;
inline constexpr int64_t kFiducialTextCapacity = 32;

// The z of each world point.
std::vector<double> GetPointValueList(const CalibrationPointRecord& record);

// One coordinate of each point, such as &Point2d::x.
std::vector<double> CopyCoordinates(std::span<const Point2d> points, double Point2d::*coordinate);

struct PointSubset {
  std::vector<Point2d> world;
  std::vector<Point2d> pixels;
};

// Picks `count` points that are spread over the image: half of them evenly by their rank in x, and then the
// others by their rank in y. A record that has no more than that gives all of its points, in order. Without
// memory for its working buffers it reports that and gives nothing.
std::optional<PointSubset> SelectSpreadPointSubset(const CalibrationPointRecord& record, int64_t count);

}  // namespace qvl::cal
