/*
 * Runs the search for a grid in stages, each building on the one before: an 8-bit image, the
 * lattice in it, the fiducial in the lattice, and the orientation. RunSearch stops at the first
 * stage that fails and names it in its status, while the finder keeps what earlier stages stored.
 */
#include "grid/grid_finder.h"

#include <optional>
#include <utility>

#include "grid/chessboard/locate_chessboard.h"
#include "grid/dots/locate_dots.h"
#include "grid/fiducial/fiducial_reader.h"
#include "grid/grid_image.h"
#include "grid/lattice_orientation.h"

namespace qvl::cal::grid {
namespace {

std::optional<PointTable2D> LocateGrid(const core::ImageBufferInfo& image, const GridSearch& search,
                                       const GridDetectionSettings& settings) {
  // The search's plainMode has no effect on a chessboard.
  if (search.kind == GridKind::Chessboard)
    return LocateChessboardGrid(image.id, search.rows, search.columns, settings);
  return LocateBlobGrid(image, search.rows, search.columns, search.plainMode, settings.polarity);
}

// Gives the finder the fiducial's content and origin, and returns the turn that it asks for. A failure is
// reported.
std::optional<LatticeTurn> ReadFiducial(CGridFinder& finder, const core::ImageBufferInfo& image,
                                        const GridDetectionSettings& settings) {
  // One reader serves all blocks because it carries its status along: a bad text in an early block
  // is still what gets reported when later blocks hold no code.
  CGridFiducialReader reader(settings, image, finder.lattice);
  for (const FiducialCandidate& block : ListFiducialCandidates(finder.lattice)) {
    reader.ReadFiducialAtBlock(block);
    if (reader.status() == FiducialStatus::Read) {
      finder.fiducialContent = reader.content();
      finder.origin = reader.originCorner();
      return reader.orientation();
    }
  }
  ReportGridFiducialError(reader.status());
  return std::nullopt;
}

GridFinderStatus RunSearch(CGridFinder& finder, QVL_ID image, const GridSearch& search,
                           const GridDetectionSettings& settings) {
  const CBufferIdHolder prepared = PrepareGridImage(image);
  if (!prepared)
    return GridFinderStatus::ImageNotPrepared;

  std::optional<PointTable2D> lattice = LocateGrid(*prepared, search, settings);
  if (!lattice)
    return GridFinderStatus::GridNotFound;
  // Stored before the fiducial is read, because the reader and the list of candidates work on
  // finder.lattice.
  finder.lattice = std::move(*lattice);

  // LatticeTurn::None lets a search without a fiducial go on. Only an empty optional means
  // failure.
  const std::optional<LatticeTurn> fiducialTurn =
      settings.fiducial == FiducialType::None ? LatticeTurn::None : ReadFiducial(finder, *prepared, settings);
  if (!fiducialTurn)
    return GridFinderStatus::FiducialNotRead;

  OrientGridLattice(finder, settings, *prepared, *fiducialTurn);
  return GridFinderStatus::Found;
}

}  // namespace

GridFinderStatus FindCalibrationGrid(CGridFinder& finder, QVL_ID image, const GridSearch& search,
                                     const GridDetectionSettings& settings) {
  finder.status = RunSearch(finder, image, search, settings);
  return finder.status;
}

}  // namespace qvl::cal::grid
