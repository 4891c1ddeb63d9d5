#pragma once

#include <optional>
#include <span>
#include <vector>

#include "models/mesh/nearest_point_index.h"
#include "models/mesh/triangle_mesh.h"
#include "models/planar_model.h"
#include "models/point_list_loop.h"

namespace qvl::cal {

// Piecewise linear between the calibration points, which it reproduces exactly. They are triangulated once as
// pixels and once in the world; a point takes the affine map of the triangle that holds it, or outside the
// mesh that of a triangle at the nearest calibration point.
class CLinearInterpolationModel final : public CCalibrationModel2d {
 public:
  using CCalibrationModel2d::CCalibrationModel2d;

  CalibrationMode GetMode() const override { return CalibrationMode::LinearInterpolation; }
  bool UsesWarpLut() const override { return true; }
  bool HasEnoughPoints(int64_t count, RunOperation /*operation*/, bool /*nonPlanar*/) const override {
    return count >= 3;
  }

  void Calibrate(RunOperation operation) override;

  // The records are all that it needs.
  bool SaveParameters(CExchangeStream& /*stream*/) const override { return true; }
  bool RestoreParameters(CExchangeStream& stream) override;

  int64_t TransformCoordinateList(const PointListJob& job) override;
  bool PrepareTransformImage(const WarpMapJob& job, const ImageCalibrationDescriptor& source,
                             const ImageCalibrationDescriptor& corrected) override;

  // Its boundary is that of the calibrated region.
  const CTriangleMesh& pixelMesh() const { return pixels_.mesh; }

 private:
  // The calibration points in pixels or in the world. Point i is the same one in both.
  struct Space {
    CTriangleMesh mesh;
    NearestPointIndex order;

    TriangleLocation LocateTriangle(Point2d point) const {
      return mesh.LocateTriangleAtVertex(point, order.FindNearest(point));
    }
  };

  static std::optional<DirectedPoint> Interpolate(const Space& from, const Space& to, DirectedPoint source,
                                                  bool insideOnly);

  // For the descriptor that was last prepared.
  std::optional<DirectedPoint> PixelToWorld(DirectedPoint pixel, bool insideOnly) const;
  std::optional<DirectedPoint> WorldToPixel(DirectedPoint world, bool insideOnly) const;

  Space pixels_;
  Space world_;
};

}  // namespace qvl::cal
