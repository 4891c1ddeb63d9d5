// The bases of the three models that map pixels to one plane.
#pragma once

#include "api/context/calibration_model.h"

namespace qvl::cal {

// What they all answer alike.
class CPlanarModel : public CCalibrationModel {
 public:
  using CCalibrationModel::CCalibrationModel;

  bool Supports3d() const final { return false; }
  bool AcceptsImageCalibration(const ImageCalibrationDescriptor& descriptor) const final;
  bool IsGridSizeValid(int64_t rows, int64_t columns, RunOperation /*operation*/) const final {
    return rows >= 2 && columns >= 2;
  }

 protected:
  // How far the tool, and the camera with it, has moved since the latest record was taken.
  Point2d ToolDisplacement(const ImageCalibrationDescriptor& descriptor) const;
};

// A model that leaves the conversions to the planar transforms that it writes into descriptors.
class CUniformBase : public CPlanarModel {
 public:
  using CPlanarModel::CPlanarModel;
};

// A model that converts points itself, to the world as it was at calibration, and then follows the moves of
// the tool and of the relative system.
class CCalibrationModel2d : public CPlanarModel {
 public:
  using CPlanarModel::CPlanarModel;

  void PrepareRelativeOrigin(const ImageCalibrationDescriptor& descriptor) final;
  void PrepareRelativeOriginInverse(const ImageCalibrationDescriptor& descriptor) final {
    PrepareRelativeOrigin(descriptor);
  }
  int64_t GetMinimumAccumulationCount() const final { return 1; }

 protected:
  // Of the descriptor that was last prepared. A point p of the calibration's world has the relative
  // coordinates Rz(-originAngle) (p + (originDx, originDy)).
  int64_t imageOffsetX_ = 0;
  int64_t imageOffsetY_ = 0;
  double originDx_ = 0;
  double originDy_ = 0;
  double originAngle_ = 0;  // radians
  double originCos_ = 0;
  double originSin_ = 0;
};

}  // namespace qvl::cal
