#pragma once

#include "models/camera/projection.h"
#include "models/model_3d.h"

namespace qvl::cal {

// A pinhole camera with radial distortion. A world point with the camera coordinates C has the ideal position
// (Cx, Cy) / Cz, which the lens distorts, and the focal scales and the principal point turn into a pixel.
//
// The model keeps none of this: the intrinsics are the context's, and the pose is a descriptor's camera
// system.
class CCameraModel : public CCalibrationModel3d {
 public:
  using CCalibrationModel3d::CCalibrationModel3d;

  CalibrationMode GetMode() const override { return CalibrationMode::Camera; }
  bool AcceptsImageCalibration(const ImageCalibrationDescriptor& descriptor) const override;
  bool UsesWarpLut() const final { return true; }
  bool IsGridSizeValid(int64_t rows, int64_t columns, RunOperation operation) const final;
  bool HasEnoughPoints(int64_t count, RunOperation operation, bool nonPlanar) const final;
  int64_t GetMinimumAccumulationCount() const override { return 1; }

  void Calibrate(RunOperation operation) override;
  void ApplyDisplacementPose() final;
  void ApplyRecordDisplacement() override;

  bool SaveParameters(CExchangeStream& stream) const final;
  bool RestoreParameters(CExchangeStream& stream) final;

  void PrepareRelativeOrigin(const ImageCalibrationDescriptor& descriptor) final;
  void PrepareRelativeOriginInverse(const ImageCalibrationDescriptor& descriptor) final;
  int64_t TransformCoordinateList(const PointListJob& job) final;
  bool PrepareTransformImage(const WarpMapJob& job, const ImageCalibrationDescriptor& source,
                             const ImageCalibrationDescriptor& corrected) final;

  double GetCameraToPixelDistortion() const final;
  double GetPixelToCameraDistortion() const final { return GetCameraToPixelDistortion(); }
  Point2d DistortPoint(double distortion, Point2d ideal) const final {
    return cal::DistortPoint(distortion, ideal);
  }
  Point2d UndistortPoint(double distortion, Point2d observed) const final {
    return cal::UndistortPoint(distortion, observed);
  }

 private:
  void LoadIntrinsics(const ImageCalibrationDescriptor& descriptor);
  int64_t PixelToWorldList(const PointListJob& job) const;
  int64_t WorldToPixelList(const PointListJob& job) const;

  // Of the descriptor that was last prepared. The world is its relative system.
  CameraIntrinsics intrinsics_;
  RigidPose cameraToWorld_;
  RigidPose worldToCamera_;
};

}  // namespace qvl::cal
