/*
 * Turns a grid found in an image into calibration points. AcquireGridFromImage leaves the work to
 * FillLastRecord, which runs the finder, settles the spacings, pairs each lattice point with its
 * world position and writes the record. Nothing goes into that record until the points have been
 * found and counted, so an earlier exit leaves it unfilled. The failure path then marks the model
 * and drops the record.
 */
#include "grid/grid_acquisition.h"

#include <algorithm>
#include <vector>

#include "foundation/bindings/blob_binding.h"
#include "foundation/bindings/code_binding.h"
#include "foundation/bindings/edge_binding.h"
#include "foundation/error_report.h"
#include "grid/grid_finder.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {
namespace {

// Parallel lists: an index names the same grid point in both, so they must grow together.
struct PointLists {
  std::vector<Point2d> pixels;
  std::vector<Point2d> world;
};

// Every module is required, whatever the kind of grid.
bool BindSiblingModules() {
  if (EnsureBlobBinding() == nullptr)
    return Refuse(nullptr, ErrorCode::CalibrationError, u"Cannot load qvlblob dynamic library.");
  if (EnsureEdgeFinderBinding() == nullptr)
    return Refuse(nullptr, ErrorCode::CalibrationError, u"Cannot load qvledge dynamic library.");
  if (EnsureCodeReaderBinding() == nullptr)
    return Refuse(nullptr, ErrorCode::CalibrationError, u"Cannot load qvlcode dynamic library.");
  return true;
}

// Replaces the Q_FROM_FIDUCIAL marker by the fiducial's spacing and leaves a spacing given by the
// caller alone.
bool ResolveSpacing(double& spacing, double fromFiducial) {
  if (spacing != Q_FROM_FIDUCIAL)
    return true;
  // A text whose mantissa digits are all 0 parses without error yet gives a spacing of 0, which
  // would put all columns or rows in one place.
  if (fromFiducial == 0)
    return Refuse(nullptr, ErrorCode::CalibrationError,
                  u"Q_FROM_FIDUCIAL cannot be used because the grid fiducial has no spacing information.");
  spacing = fromFiducial;
  return true;
}

// Row by row. A missing point is left out and does not shift the others.
PointLists LatticeToPointLists(const CGridFinder& finder, const GridDescription& grid) {
  // Counted first, so that the reserves below fit exactly and no push reallocates.
  const auto present =
      std::ranges::count_if(finder.lattice.Elements(), [](Point2d p) { return IsPresent(p); });
  PointLists points;
  points.pixels.reserve(present);
  points.world.reserve(present);
  for (int64_t row = 0; row < finder.lattice.Rows(); ++row) {
    for (int64_t column = 0; column < finder.lattice.Columns(); ++column) {
      if (!IsPresent(finder.lattice[row][column]))
        continue;
      points.pixels.push_back(finder.lattice[row][column]);
      // Indices count from the origin cell, which may lie outside the lattice. With origin column
      // 2, spacing 10 and offset 1, column 5 lies at 1 + 3 * 10 = 31 and column 0 at -19.
      points.world.push_back(
          {grid.offset.x + static_cast<double>(column - finder.origin.column) * grid.columnSpacing,
           grid.offset.y + static_cast<double>(row - finder.origin.row) * grid.rowSpacing});
    }
  }
  return points;
}

void DescribeGrid(CalibrationPointRecord& record, const core::ImageBufferInfo& image,
                  const GridDescription& grid, const PointTable2D& lattice) {
  record.source = RecordSource::Grid;
  record.imageSizeX = image.width;
  record.imageSizeY = image.height;
  record.gridOffsetX = grid.offset.x;
  record.gridOffsetY = grid.offset.y;
  record.gridOffsetZ = grid.offset.z;
  record.rowSpacing = grid.rowSpacing;
  record.columnSpacing = grid.columnSpacing;
  // The counts come from the lattice and not from the request, where they may be Q_UNKNOWN.
  record.rowCount = lattice.Rows();
  record.columnCount = lattice.Columns();
  record.gridType = grid.type.Kind();
}

bool FillLastRecord(CCalibrationContext& context, QVL_ID image, GridDescription grid,
                    RunOperation operation) {
  // FindCalibrationGrid expects the modules to be bound, so this precedes the search.
  if (!BindSiblingModules())
    return false;

  CGridFinder finder;
  const GridSearch search = {grid.type.Kind(), grid.rows, grid.columns, grid.type.HasPlainDotSearch()};
  if (FindCalibrationGrid(finder, image, search, context.gridSettings) != GridFinderStatus::Found)
    return false;
  core::WithdrawErrors();  // of attempts that a later one made good

  if (!ResolveSpacing(grid.columnSpacing, finder.fiducialContent.columnSpacing) ||
      !ResolveSpacing(grid.rowSpacing, finder.fiducialContent.rowSpacing))
    return false;
  // Comes after the marker is resolved, so that a spacing from the fiducial changes its sign too.
  // The record also receives the negative value.
  if (grid.type.HasCounterClockwiseYAxis())
    grid.rowSpacing = -grid.rowSpacing;

  const PointLists points = LatticeToPointLists(finder, grid);
  // Counts the points that are present, not the cells of the lattice.
  if (!context.model->HasEnoughPoints(std::ssize(points.pixels), operation, /*nonPlanar=*/false))
    return Refuse(nullptr, ErrorCode::ParameterError,
                  u"Invalid number of calibration points for the selected calibration mode.");

  CalibrationPointRecord& record = *context.LastRecord();
  DescribeGrid(record, *core::FindBuffer(image), grid, finder.lattice);
  if (context.gridSettings.fiducial != FiducialType::None)
    SetFiducialInfo(record, context.gridSettings.fiducial, finder.fiducialContent);
  StorePointList(record, points.pixels, points.world);
  return true;
}

}  // namespace

bool AcquireGridFromImage(CCalibrationContext& context, QVL_ID image, const GridDescription& grid,
                          RunOperation operation) {
  if (FillLastRecord(context, image, grid, operation))
    return true;
  // The status is the same whatever went wrong, be it a missing library or too few points.
  context.model->status = CalibrationStatus::GridNotFound;
  if (CalibrationPointRecordTable& records = *context.activeRecords; !records.empty())
    RemoveRecords(records, std::ssize(records) - 1, 1);
  return false;
}

}  // namespace qvl::cal::grid
