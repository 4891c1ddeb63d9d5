#pragma once

#include <array>
#include <memory>

#include "api/context/grid_fiducial_content.h"
#include "api/context/grid_settings.h"
#include "foundation/bindings/code_binding.h"
#include "foundation/id_holder.h"
#include "foundation/table2d.h"
#include "grid/common/lattice_turn.h"
#include "grid/fiducial/fiducial_candidates.h"
#include "grid/fiducial/fiducial_text.h"

namespace qvl::cal::grid {

// Reads the code in a block of a chessboard's lattice. The code reader must be bound, and the settings must
// ask for a fiducial. The image is 8-bit; it and the lattice must outlive the reader.
class CGridFiducialReader {
 public:
  CGridFiducialReader(const GridDetectionSettings& settings, const core::ImageBufferInfo& image,
                      const PointTable2D& lattice);

  // A block without a code leaves the status as it was, so that the complaint about a bad text survives.
  void ReadFiducialAtBlock(const FiducialCandidate& block);

  FiducialStatus status() const { return status_; }

  // These hold once the status is Read. The turn, followed for a mirrored code by a reversal of the rows,
  // gives the lattice the printed board's axes. The origin corner is then the block's first.
  const GridFiducialContent& content() const { return content_; }
  LatticeCell originCorner() const { return originCorner_; }
  LatticeTurn orientation() const { return orientation_; }

 private:
  template <typename T>
  using Holder = std::unique_ptr<T, decltype(&QcodeFree)>;

  bool DecodeBlock(const FiducialCandidate& block, const std::array<Point2d, 4>& outline);
  bool IsCodeCentred(const FiducialCandidate& block) const;
  void TakeText();
  void TakeOrientation(const FiducialCandidate& block);

  template <typename T>
  T CodeResult(code::Item item) const;

  const core::ImageBufferInfo& image_;
  const PointTable2D& lattice_;
  const CodeReaderBinding& module_;
  Holder<code::Context> codeContext_;
  Holder<code::Result> codeResult_;
  CBufferIdHolder rectified_;

  FiducialStatus status_ = FiducialStatus::NotFound;
  GridFiducialContent content_;
  LatticeCell originCorner_;
  LatticeTurn orientation_ = LatticeTurn::None;
};

}  // namespace qvl::cal::grid
