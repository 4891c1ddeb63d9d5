#pragma once

#include "api/context/calibration_model.h"
#include "foundation/point.h"
#include "numeric/pose.h"

namespace qvl::cal {

// Between pixels and observed normalised camera coordinates, either way, with the lens's part of the way.
struct CameraMapping {
  double scaleX = 1;
  double offsetX = 0;
  double scaleY = 1;
  double offsetY = 0;
  double distortion = 0;  // for DistortPoint or UndistortPoint

  Point2d Apply(Point2d point) const { return {point.x * scaleX + offsetX, point.y * scaleY + offsetY}; }
};

// The base of the models that have a camera.
class CCalibrationModel3d : public CCalibrationModel {
 public:
  using CCalibrationModel::CCalibrationModel;

  bool Supports3d() const final { return true; }

  Model3dSettings* GetSettings() override { return &settings_; }
  const Model3dSettings* GetSettingsReadOnly() const override { return &settings_; }
  void SaveSettings(CExchangeStream& stream) const override;

  // A setting that is missing or not acceptable takes its default.
  bool RestoreSettings(CExchangeStream& stream) override;

  // Moves the context's coordinate systems after a successful fit. True when that was a move of the camera,
  // which the tool link has to follow.
  bool ApplyDisplacement(RunOperation operation);
  virtual void ApplyDisplacementPose() = 0;
  virtual void ApplyRecordDisplacement() = 0;

  // From the context's intrinsics and the descriptor's image offsets.
  CameraMapping GetCameraToPixelMapping(const ImageCalibrationDescriptor& descriptor) const;
  CameraMapping GetPixelToCameraMapping(const ImageCalibrationDescriptor& descriptor) const;

  // From ideal normalised coordinates to observed ones, and back. Several threads may call these at once.
  virtual double GetCameraToPixelDistortion() const = 0;
  virtual double GetPixelToCameraDistortion() const = 0;
  virtual Point2d DistortPoint(double distortion, Point2d ideal) const = 0;
  virtual Point2d UndistortPoint(double distortion, Point2d observed) const = 0;

  // Set, under the lock, by an image correction that removes the lens distortion and nothing else.
  bool lensDistortionOnly = false;

 protected:
  RigidPose pose_;  // what a displacement run needs to remember of the camera's pose
  Model3dSettings settings_;
};

// Null for a 2D model.
inline CCalibrationModel3d* AsModel3d(CCalibrationModel& model) {
  return model.Supports3d() ? static_cast<CCalibrationModel3d*>(&model) : nullptr;
}

}  // namespace qvl::cal
