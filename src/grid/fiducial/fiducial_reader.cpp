#include "grid/fiducial/fiducial_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/image/warp.h"

namespace qvl::cal::grid {
namespace {

// In pixels of the rectified block.
constexpr int64_t kStep = 100;   // from one lattice point to the next
constexpr int64_t kMargin = 35;  // where the squares remain that make the block's corners
constexpr double kMostOffCentre = kStep / 4.0;

// Clockwise from the first.
std::array<LatticeCell, 4> CornersOf(const FiducialCandidate& block) {
  const int64_t lastColumn = block.firstColumn + block.width;
  const int64_t lastRow = block.firstRow + block.height;
  return {{{block.firstColumn, block.firstRow},
           {lastColumn, block.firstRow},
           {lastColumn, lastRow},
           {block.firstColumn, lastRow}}};
}

// In single precision, like the warp.
std::array<Point2d, 4> OutlineOf(const PointTable2D& lattice, const FiducialCandidate& block) {
  std::array<Point2d, 4> outline;
  std::ranges::transform(CornersOf(block), outline.begin(), [&](LatticeCell corner) {
    const Point2d point = lattice[corner.row][corner.column];
    return Point2d{static_cast<float>(point.x), static_cast<float>(point.y)};
  });
  return outline;
}

// Shows the outline's inside in the whole of the destination. False when it is not convex.
bool Rectify(const core::ImageBufferInfo& source, const std::array<Point2d, 4>& outline,
             const core::ImageBufferInfo& destination) {
  std::array<image::WarpPoint, 4> corners;
  std::ranges::transform(outline, corners.begin(), [](Point2d p) { return image::WarpPoint{p.x, p.y}; });
  const std::optional<image::WarpMatrix> matrix = image::WarpFromRectangle(
      {-0.5, -0.5},
      {static_cast<double>(destination.width) - 0.5, static_cast<double>(destination.height) - 0.5}, corners);
  if (matrix)
    image::Warp(source, destination, *matrix);
  return matrix.has_value();
}

core::Rectangle CodeArea(const FiducialCandidate& block) {
  return {kMargin, kMargin, block.width * kStep - 2 * kMargin, block.height * kStep - 2 * kMargin};
}

}  // namespace

CGridFiducialReader::CGridFiducialReader(const GridDetectionSettings& settings,
                                         const core::ImageBufferInfo& image, const PointTable2D& lattice)
    : image_(image),
      lattice_(lattice),
      module_(*EnsureCodeReaderBinding()),
      codeContext_(module_.QcodeAlloc(), module_.QcodeFree),
      codeResult_(module_.QcodeAllocResult(), module_.QcodeFree),
      rectified_(CBufferIdHolder::Allocate(kLongestBlockSide * kStep, kLongestBlockSide * kStep,
                                           core::SampleType::UInt8)) {
  code::Model* model = module_.QcodeModel(codeContext_.get(), static_cast<code::CodeType>(settings.fiducial));
  module_.QcodeControlDouble(model, code::Control::Mirroring, static_cast<double>(code::Mirroring::Any));
  module_.QcodeControlDouble(model, code::Control::Foreground, static_cast<double>(code::Foreground::Any));
}

template <typename T>
T CGridFiducialReader::CodeResult(code::Item item) const {
  T value{};
  module_.QcodeGetResult(codeResult_.get(), item, &value);
  return value;
}

void CGridFiducialReader::ReadFiducialAtBlock(const FiducialCandidate& block) {
  const std::array<Point2d, 4> outline = OutlineOf(lattice_, block);
  if (!DecodeBlock(block, outline) || !IsCodeCentred(block))
    return;
  TakeText();
  status_ = ParseGridFiducialText(content_);
  if (status_ != FiducialStatus::Read)
    return;
  TakeOrientation(block);
  content_.outline = outline;
}

bool CGridFiducialReader::DecodeBlock(const FiducialCandidate& block, const std::array<Point2d, 4>& outline) {
  if (!rectified_ ||
      !Rectify(image_, outline, rectified_->View({0, 0, block.width * kStep, block.height * kStep})))
    return false;
  const core::ImageBufferInfo inside = rectified_->View(CodeArea(block));
  module_.QcodeRead(codeContext_.get(), &inside, codeResult_.get());
  return CodeResult<code::Status>(code::Item::Status) == code::Status::Decoded;
}

// When points beside the printed block are missing, a longer block around it is a candidate too. The code
// reads there just as well, but could put the origin a whole square wrong. It shows by lying half a step off
// centre.
bool CGridFiducialReader::IsCodeCentred(const FiducialCandidate& block) const {
  const auto isCentred = [this](code::Item centre, int64_t steps, int64_t pixels) {
    return steps == kShortestBlockSide ||
           std::abs(CodeResult<double>(centre) - static_cast<double>(pixels - 1) / 2) <= kMostOffCentre;
  };
  const core::Rectangle area = CodeArea(block);
  return isCentred(code::Item::CentreX, block.width, area.width) &&
         isCentred(code::Item::CentreY, block.height, area.height);
}

void CGridFiducialReader::TakeText() {
  std::string text(CodeResult<int64_t>(code::Item::TextSize), '\0');
  module_.QcodeGetResult(codeResult_.get(), code::Item::Text, text.data());
  content_.text.AssignNarrowString(text.c_str());
}

// The board's X axis runs along the code's solid bottom side and its Y axis down the solid left side, so the
// origin corner is the one at the code's top left. Mirroring exchanges the solid sides, and so moves that
// corner to the opposite one.
void CGridFiducialReader::TakeOrientation(const FiducialCandidate& block) {
  const auto mirroring = CodeResult<code::Mirroring>(code::Item::Mirroring);
  const bool mirrored = mirroring == code::Mirroring::Mirrored;
  // The nearest quarter turn, a half one rounded up, of an angle that may lie on either side of 0.
  const double halfwayUp = CodeResult<double>(code::Item::Angle) + 45;
  const int64_t quarterTurns = std::abs(halfwayUp) < 1e15 ? static_cast<int64_t>(halfwayUp) / 90 : 0;
  const auto turnsOf = [](int64_t turns) { return ((turns % 4) + 4) % 4; };

  content_.mirrorFlag = static_cast<int64_t>(mirroring);
  orientation_ = kLatticeTurns[turnsOf(quarterTurns + (mirrored ? 1 : 0))];
  originCorner_ = CornersOf(block)[(4 - turnsOf(quarterTurns + (mirrored ? 2 : 0))) % 4];
}

}  // namespace qvl::cal::grid
