#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "foundation/bindings/blob_analysis.h"
#include "grid/chessboard/square.h"
#include "grid/chessboard/work_image.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// How squares of one colour, which meet in their corners, are parted from each other.
enum class Separation {
  Shaving,    // every blob loses `iterationCount` pixels on each side
  Watershed,  // lines are cut where the grey level passes through a saddle
};

struct SquareQuery {
  Polarity polarity = Polarity::Dark;
  Separation separation = Separation::Shaving;
  int64_t iterationCount = 0;       // for shaving
  std::optional<int64_t> contrast;  // for the watershed: between dark and bright squares; else measured
  bool smoothLightly = false;       // for the watershed
  std::optional<int64_t> grey;      // the threshold; else chosen from the histogram
  bool splitAtMedian = false;       // how it is chosen: at the median rather than by Otsu's rule
  bool filterByArea = true;         // whether blobs that are too large or too ragged are dropped
  bool describe = false;            // whether grey levels and contours are wanted
};

// Finds and measures the squares of one colour. It keeps its work buffers from call to call.
class CChessboardSquareExtractor {
 public:
  explicit CChessboardSquareExtractor(double areaLimit) : areaLimit_(areaLimit) {}

  double areaLimit() const { return areaLimit_; }

  // `offset` is the position of the 8-bit `window` within the whole image.
  SquareList ExtractSquares(const core::ImageBufferInfo& window, Point2d offset, const SquareQuery& query);

 private:
  const core::ImageBufferInfo& Separate(const core::ImageBufferInfo& window, const SquareQuery& query);
  const core::ImageBufferInfo& Binarise(const core::ImageBufferInfo& separated, const SquareQuery& query);
  void MeasureBlobs(const core::ImageBufferInfo& binary, const core::ImageBufferInfo& window,
                    const SquareQuery& query);
  ChessboardSquare ReadSquare(int64_t label, Point2d offset, const SquareQuery& query) const;

  double areaLimit_;
  BlobAnalysis blobs_;
  WorkImage separated_{core::SampleType::UInt8};
  WorkImage basins_{core::SampleType::UInt8};
  WorkImage binary_{core::SampleType::Binary};
};

// An extractor for each thread of a crew: the first is lent, the others are made on first need and then stay.
class ExtractorSet {
 public:
  explicit ExtractorSet(CChessboardSquareExtractor& own) : own_(own) {}

  // On the caller's thread, so that a report of the making reaches it.
  void Prepare(int64_t threads) {
    while (std::ssize(spares_) < threads - 1)
      spares_.emplace_back(own_.areaLimit());
  }

  CChessboardSquareExtractor& operator[](int64_t thread) { return thread == 0 ? own_ : spares_[thread - 1]; }

 private:
  CChessboardSquareExtractor& own_;
  std::deque<CChessboardSquareExtractor> spares_;  // a deque never moves them
};

}  // namespace qvl::cal::grid
