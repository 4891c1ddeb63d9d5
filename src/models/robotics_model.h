#pragma once

#include "models/camera_model.h"

namespace qvl::cal {

// A camera carried by a robot. It converts points, and is displaced, like any camera. Its full calibration
// takes at least three views of one grid, each with the tool's pose in the robot's base, and also finds where
// the base stands and where the camera sits on the tool.
class CRoboticsModel final : public CCameraModel {
 public:
  using CCameraModel::CCameraModel;

  CalibrationMode GetMode() const override { return CalibrationMode::Robotics; }
  bool AcceptsImageCalibration(const ImageCalibrationDescriptor& /*descriptor*/) const override {
    return true;
  }
  int64_t GetMinimumAccumulationCount() const override { return 3; }

  void Calibrate(RunOperation operation) override;
  void ApplyRecordDisplacement() override;

 private:
  CalibrationStatus CalibrateRobotics();
  void ApplyRecordDisplacementToAll();
};

}  // namespace qvl::cal
