#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/blob/qvlblob.h"
#include "platform/edge/contour.h"

namespace qvl::edge {

// Finds the contours in one region of an image after another, reusing its working storage.
//
// Edge points are Devernay's: a pixel whose gradient is stronger than that of both neighbours along the
// nearer image axis, moved along that axis to the top of the parabola through the three.
class ContourTracer {
 public:
  // `minimumContrast` is a fraction of a region's steepest gradient.
  ContourTracer(const core::ImageBufferInfo& image, double smoothing, double minimumContrast);

  // The region's runs are in raster order and lie inside the image.
  std::vector<Contour> Trace(std::span<const blob::Run> region);

 private:
  static constexpr int32_t kNone = -1;

  void PlaceWindow(std::span<const blob::Run> region);
  void SmoothWindow();
  void MeasureGradient();
  void FindEdgePoints(std::span<const blob::Run> region);
  void AddPointIfMaximum(int64_t cell);
  int32_t FindSuccessor(int32_t point) const;
  void CollectCycles(std::vector<Contour>& contours) const;
  void CollectCutArcs(std::vector<Contour>& contours) const;
  bool IsAtBorder(int32_t point) const;

  int64_t CellOf(const blob::Run& run) const { return (run.y - top_) * width_ + run.x - left_; }

  const core::ImageBufferInfo& image_;
  std::vector<float> kernel_;  // from the centre outwards
  double minimumContrast_;

  // A window on the image: the region's bounding box and a margin. A cell is an index into it.
  int64_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::vector<float> line_, smoothedAcross_, smoothed_, squaredGradient_;
  std::vector<int32_t> pointOfCell_;

  std::vector<EdgePoint> points_;
  std::vector<int64_t> cellOfPoint_;
};

}  // namespace qvl::edge
