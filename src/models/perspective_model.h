#pragma once

#include "api/context/point_record.h"
#include "models/homography.h"
#include "models/planar_model.h"

namespace qvl::cal {

// One homography between the world's plane and the image: a camera without distortion.
class CPerspectiveModel final : public CCalibrationModel2d {
 public:
  using CCalibrationModel2d::CCalibrationModel2d;

  CalibrationMode GetMode() const override { return CalibrationMode::Perspective; }
  bool UsesWarpLut() const override { return false; }
  bool HasEnoughPoints(int64_t count, RunOperation /*operation*/, bool /*nonPlanar*/) const override {
    return count >= 4;
  }

  void Calibrate(RunOperation operation) override;
  bool SaveParameters(CExchangeStream& stream) const override;
  bool RestoreParameters(CExchangeStream& stream) override;

  int64_t TransformCoordinateList(const PointListJob& job) override;
  bool PrepareTransformImage(const WarpMapJob& job, const ImageCalibrationDescriptor& source,
                             const ImageCalibrationDescriptor& corrected) override;

 private:
  void SetHomographies(const Matrix3x3& worldToPixel, const Matrix3x3& pixelToWorld,
                       const CalibrationPointRecord& record);

  // Between the pixels and the relative system of the descriptor that was last prepared.
  Homography ForDescriptor(Direction direction) const;

  Homography worldToPixelHomography_;
  Homography pixelToWorldHomography_;
};

}  // namespace qvl::cal
