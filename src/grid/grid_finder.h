#pragma once

#include <qvl/qvl.h>

#include <cstdint>

#include "api/context/grid_fiducial_content.h"
#include "api/context/grid_settings.h"
#include "api/context/types.h"
#include "foundation/table2d.h"
#include "grid/common/lattice_turn.h"

namespace qvl::cal::grid {

enum class GridFinderStatus : int32_t {
  Found = 0,
  ImageNotPrepared = 1,
  GridNotFound = 2,
  FiducialNotRead = 3,
  NotRun = 4,
};

// What to look for. The counts are Q_UNKNOWN for a partial grid.
struct GridSearch {
  GridKind kind = GridKind::Dots;
  int64_t rows = 0;
  int64_t columns = 0;
  bool plainMode = false;  // for dots: global thresholds only, and no contours
};

// The result of one search.
struct CGridFinder {
  GridFinderStatus status = GridFinderStatus::NotRun;

  // In pixels. The column index grows along the world's X axis, and the row index along its Y axis.
  PointTable2D lattice;

  // The cell at the grid's offset. With a fiducial it may lie outside the lattice.
  LatticeCell origin;

  GridFiducialContent fiducialContent;
};

// Locates the grid in an unsigned image of 1 or 3 bands and at most 16 bits, reads its fiducial if the
// settings ask for one, and orients it. The sibling modules must be bound. A failure is reported to the core.
GridFinderStatus FindCalibrationGrid(CGridFinder& finder, QVL_ID image, const GridSearch& search,
                                     const GridDetectionSettings& settings);

}  // namespace qvl::cal::grid
