#include "grid/grid_finder.h"

#include <optional>
#include <utility>

#include "grid/chessboard/locate_chessboard.h"
#include "grid/dots/locate_dots.h"
#include "grid/grid_image.h"
#include "grid/lattice_orientation.h"

namespace qvl::cal::grid {
namespace {

std::optional<PointTable2D> LocateGrid(const core::ImageBufferInfo& image, const GridSearch& search,
                                       const GridDetectionSettings& settings) {
  if (search.kind == GridKind::Chessboard)
    return LocateChessboardGrid(image.id, search.rows, search.columns, settings);
  return LocateBlobGrid(image, search.rows, search.columns, search.plainMode, settings.polarity);
}

GridFinderStatus RunSearch(CGridFinder& finder, QVL_ID image, const GridSearch& search,
                           const GridDetectionSettings& settings) {
  const CBufferIdHolder prepared = PrepareGridImage(image);
  if (!prepared)
    return GridFinderStatus::ImageNotPrepared;

  std::optional<PointTable2D> lattice = LocateGrid(*prepared, search, settings);
  if (!lattice)
    return GridFinderStatus::GridNotFound;
  finder.lattice = std::move(*lattice);

  OrientGridLattice(finder, settings, *prepared, LatticeTurn::None);
  return GridFinderStatus::Found;
}

}  // namespace

GridFinderStatus FindCalibrationGrid(CGridFinder& finder, QVL_ID image, const GridSearch& search,
                                     const GridDetectionSettings& settings) {
  finder.status = RunSearch(finder, image, search, settings);
  return finder.status;
}

}  // namespace qvl::cal::grid
