#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/bindings/blob_analysis.h"
#include "foundation/point.h"
#include "foundation/table2d.h"
#include "platform/core/buffer.h"

namespace qvl::cal::grid {

// The covariance of the positions within a shape, in square pixels. For a disc it is radius^2 / 4 on both
// axes.
struct Spread {
  double xx = 0;
  double xy = 0;
  double yy = 0;

  double Determinant() const { return xx * yy - xy * xy; }

  Point2d Times(Point2d v) const { return {xx * v.x + xy * v.y, xy * v.x + yy * v.y}; }

  // The covariance of the two projections u . p and v . p.
  double Along(Point2d u, Point2d v) const { return Dot(u, Times(v)); }

  // Maps the unit circle onto the ellipse that has this spread.
  Point2d RimOffset(Point2d unit) const {
    const double across = std::sqrt(xx);
    return 2 * Point2d{across * unit.x, (xy * unit.x + std::sqrt(Determinant()) * unit.y) / across};
  }
};

// A blob that may be one of the grid's dots.
struct GridDot {
  int64_t label = 0;
  Point2d centre;
  Spread spread;
  double area = 0;

  // Of the disc that is as large as the ellipse with the same spread.
  double Radius() const { return 2 * std::sqrt(std::sqrt(spread.Determinant())); }

  // Whether that ellipse stays clear of the image's outermost pixels.
  bool IsWholeIn(const core::ImageBufferInfo& image) const;
};

// On screen the row index grows a quarter turn clockwise of the column index.
using DotLattice = Table2D<GridDot>;

// The included blobs, in the order of their labels.
std::vector<GridDot> DescribeDots(const BlobAnalysis& blobs);

std::vector<Point2d> CentresOf(std::span<const GridDot> dots);
PointTable2D CentresOf(const DotLattice& lattice);

}  // namespace qvl::cal::grid
