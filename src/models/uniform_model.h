#pragma once

#include "models/planar_model.h"

namespace qvl::cal {

// A rotation, a scale for each pixel axis and an offset. It converts nothing itself: it gives descriptors a
// constant pixel size, and their planar transforms do the work.
class CUniformTransformationModel final : public CUniformBase {
 public:
  using CUniformBase::CUniformBase;

  CalibrationMode GetMode() const override { return CalibrationMode::Uniform; }
  bool UsesWarpLut() const override { return false; }
  bool HasEnoughPoints(int64_t count, RunOperation, bool) const override { return count >= 3; }
  int64_t GetMinimumAccumulationCount() const override { return 0; }

  void Calibrate(RunOperation operation) override;
  void SetUniformTransform(const PlanarSimilarity& similarity) override;
  void SetPlanarTransforms(const PlanarTransform2x3& worldToPixel, const PlanarTransform2x3& pixelToWorld,
                           ImageCalibrationDescriptor& descriptor) override;
  void RefreshDescriptorTransform(ImageCalibrationDescriptor& descriptor) const override;

  bool SaveParameters(CExchangeStream& stream) const override;
  bool RestoreParameters(CExchangeStream& stream) override;

  void PrepareRelativeOrigin(const ImageCalibrationDescriptor&) override {}
  void PrepareRelativeOriginInverse(const ImageCalibrationDescriptor&) override {}
  int64_t TransformCoordinateList(const PointListJob&) override { return 0; }
  bool PrepareTransformImage(const WarpMapJob&, const ImageCalibrationDescriptor&,
                             const ImageCalibrationDescriptor&) override {
    return false;
  }

 private:
  void Accept(const PlanarTransform2x3& pixelToWorld, const PlanarTransform2x3& worldToPixel);

  // The world is the absolute one, with the tool where it was at calibration.
  PlanarTransform2x3 pixelToWorld_;
  PlanarTransform2x3 worldToPixel_;
};

}  // namespace qvl::cal
