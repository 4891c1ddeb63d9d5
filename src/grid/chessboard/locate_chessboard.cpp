// The board is found by its squares: blobs of both colours are extracted, a typical one is chosen, and a
// lattice grows from it to the squares that share its edges. The corners then follow from the squares'
// centres.
#include "grid/chessboard/locate_chessboard.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "foundation/error_report.h"
#include "grid/chessboard/corner_passes.h"
#include "grid/chessboard/full_grid.h"
#include "grid/chessboard/lattice_checks.h"
#include "grid/chessboard/patch_search.h"
#include "grid/chessboard/rectangle_trim.h"
#include "grid/chessboard/seed_selection.h"
#include "grid/chessboard/thread_crew.h"

namespace qvl::cal::grid {
namespace {

constexpr int64_t kFirstIterationCount = 3;
constexpr double kRetryShavedShare = 0.05;  // of the first seed's diagonal
constexpr size_t kFewestSquares = 5;

// Nodes on each side of the known squares, for the corners to grow into: one for the corners at the rim of a
// square lattice, and for a patch many more if those run out.
constexpr int64_t kFirstMargin = 1;
constexpr int64_t kFurtherMargin = 24;

// The score drops at the edge of a shadow too. The corners of a full grid may grow across it, since they are
// all judged again.
constexpr double kFullGridScoreRatio = 0.6;

constexpr int kMostPatchesTried = 24;

// No square has more pixels than this, or the board would not fit.
double SquareAreaLimit(const core::ImageBufferInfo& image, std::optional<GridSize> size) {
  constexpr double kAllowance = 1.5;         // for perspective
  constexpr double kPartialAllowance = 1.2;  // of a third of the image's side
  constexpr double kThird = 0.3333333333333333;
  const auto side = [&](int64_t pixels, int64_t GridSize::*count) {
    const auto length = static_cast<double>(pixels);
    return size ? length * kAllowance / static_cast<double>((*size).*count)
                : length * kPartialAllowance * kThird;
  };
  return std::ceil(side(image.width, &GridSize::columns) * side(image.height, &GridSize::rows));
}

// Growing from such a patch would only find these corners again.
bool LiesAmong(const BoardPatch& patch, const PointTable2D& corners) {
  const double diagonal2 = SquaredLength(patch.axes.column) + SquaredLength(patch.axes.row);
  return std::ranges::any_of(corners.Elements(), [&](Point2d corner) {
    return IsPresent(corner) && SquaredLength(corner - patch.centre) < diagonal2;
  });
}

class CChessboardGridLocator {
 public:
  // A partial grid has no size.
  CChessboardGridLocator(const core::ImageBufferInfo& image, std::optional<GridSize> size, GridShape shape)
      : image_(image),
        size_(size),
        shape_(shape),
        extractor_(SquareAreaLimit(image, size)),
        search_(image, extractor_),
        searches_(image, search_, extractor_.areaLimit()) {}

  std::optional<PointTable2D> Locate();

 private:
  SquareList BuildSquareList(CChessboardSquareExtractor& extractor, Polarity polarity,
                             int64_t iterationCount);
  std::optional<ChessboardSquare> FindSeed(int64_t iterationCount, SeedChoice choice);
  ConfirmedCorners GrowCorners(const SquareCentreTable& squares) const;
  ConfirmedCorners ConfirmCorners(const SquareCentreTable& squares, int64_t margin) const;

  // These may improve the result, and return whether the search is over.
  bool TrySeed(const std::optional<ChessboardSquare>& seed);
  bool TryPatches();
  bool OfferFullGrid(std::optional<PointTable2D> corners);
  bool OfferPartialGrid(const PointTable2D& corners);

  const core::ImageBufferInfo& image_;
  std::optional<GridSize> size_;
  GridShape shape_;
  CChessboardSquareExtractor extractor_;
  ExtractorSet extractors_{extractor_};  // for the threads of whole-image work
  NeighbourSearch search_;
  NeighbourSearchCrew searches_;
  std::optional<PointTable2D> result_;
};

std::optional<PointTable2D> CChessboardGridLocator::Locate() {
  const auto seed = FindSeed(kFirstIterationCount, SeedChoice::MostTypical);
  const double shaved = seed ? seed->sizeB * kRetryShavedShare : 0;
  const int64_t retryIterationCount = std::max<int64_t>(static_cast<int64_t>(shaved), 1);
  if (!TrySeed(seed) && !TrySeed(FindSeed(retryIterationCount, SeedChoice::MostCentral)))
    TryPatches();
  return std::move(result_);
}

SquareList CChessboardGridLocator::BuildSquareList(CChessboardSquareExtractor& extractor, Polarity polarity,
                                                   int64_t iterationCount) {
  SquareQuery query = {.polarity = polarity, .iterationCount = iterationCount};
  SquareList squares = extractor.ExtractSquares(image_, {}, query);
  if (squares.size() >= kFewestSquares)
    return squares;
  query.splitAtMedian = true;
  SquareList others = extractor.ExtractSquares(image_, {}, query);
  return others.size() > squares.size() ? others : squares;
}

// The two colours side by side.
std::optional<ChessboardSquare> CChessboardGridLocator::FindSeed(int64_t iterationCount, SeedChoice choice) {
  constexpr Polarity kPolarities[] = {Polarity::Bright, Polarity::Dark};
  SquareList squares[std::size(kPolarities)];
  const ThreadCrew crew(std::ssize(kPolarities));
  extractors_.Prepare(crew.threadCount());
  crew.Run(std::ssize(kPolarities), [&](int64_t thread, int64_t i) {
    squares[i] = BuildSquareList(extractors_[thread], kPolarities[i], iterationCount);
  });
  return SelectSeedSquare(squares[0], squares[1], choice);
}

ConfirmedCorners CChessboardGridLocator::GrowCorners(const SquareCentreTable& squares) const {
  ConfirmedCorners confirmed = ConfirmCorners(squares, kFirstMargin);
  while (confirmed.reachesEdge) {
    ConfirmedCorners grown = ConfirmCorners(confirmed.Squares(), kFurtherMargin);
    if (CountPresent(grown.corners) <= CountPresent(confirmed.corners))
      break;
    confirmed = std::move(grown);
  }
  return confirmed;
}

ConfirmedCorners CChessboardGridLocator::ConfirmCorners(const SquareCentreTable& squares,
                                                        int64_t margin) const {
  CornerLattice lattice = BuildCornerLattice(image_, squares, margin);
  RunCornerPasses(lattice, size_ ? kFullGridScoreRatio : kLowestScoreRatio);
  if (!size_ && shape_ == GridShape::Rectangle)
    TrimLatticeToRectangle(lattice);
  return GatherConfirmedCorners(lattice);
}

bool CChessboardGridLocator::TrySeed(const std::optional<ChessboardSquare>& seed) {
  if (!seed)
    return false;
  SquareLattice lattice = GrowSquareLattice(searches_, *seed);
  if (lattice.empty())
    return false;
  const SquareCentreTable squares = lattice.BuildSquareCentreTable();
  if (size_)
    return OfferFullGrid(FullGridFromSquares(
        image_, squares, [&lattice](const GridPlacement& window) { return lattice.WalkWindow(window); },
        *size_));

  return OfferPartialGrid(ConfirmCorners(squares, kFirstMargin).corners);
}

// The last resort needs only one square of the board. The corners grow from there, each predicted by earlier
// ones.
bool CChessboardGridLocator::TryPatches() {
  std::vector<BoardPatch> patches = FindBoardPatches(image_, extractors_);
  for (int attempt = 0; attempt < kMostPatchesTried && !patches.empty(); ++attempt) {
    const ConfirmedCorners confirmed = GrowCorners(patches.front().Squares());
    if (size_ ? OfferFullGrid(FullGridFromCorners(image_, confirmed, *size_))
              : OfferPartialGrid(confirmed.corners))
      return true;
    patches.erase(patches.begin());
    std::erase_if(patches, [&](const BoardPatch& patch) { return LiesAmong(patch, confirmed.corners); });
  }
  return false;
}

bool CChessboardGridLocator::OfferFullGrid(std::optional<PointTable2D> corners) {
  result_ = std::move(corners);
  return result_.has_value();
}

// Blocks, tiles and text can make a lattice of corners too, but their edges are not straight.
bool CChessboardGridLocator::OfferPartialGrid(const PointTable2D& corners) {
  if (!HasStraightEdges(image_, corners))
    return false;
  result_ = corners;
  return true;
}

}  // namespace

std::optional<PointTable2D> LocateChessboardGrid(QVL_ID image, int64_t rows, int64_t columns,
                                                 const GridDetectionSettings& settings) {
  const bool partial = settings.partial == Switch::Enabled;
  const auto size = partial ? std::nullopt : std::optional(GridSize{rows, columns});
  try {
    if (auto corners = CChessboardGridLocator(*core::FindBuffer(image), size, settings.shape).Locate())
      return corners;
  } catch (const WorkImageUnavailable&) {
    return std::nullopt;
  }
  constexpr std::u16string_view kFullGridHint =
      u"Verify that the whole grid is visible in the image and that the number of rows and the number of columns specified is correct.";
  core::ReportError(nullptr, ErrorCode::CalibrationError,
                    u"Unable to accurately locate the calibration grid in the image.",
                    partial ? std::u16string_view() : kFullGridHint);
  return std::nullopt;
}

}  // namespace qvl::cal::grid
