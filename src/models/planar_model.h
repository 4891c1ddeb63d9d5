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
  // Of the descriptor that was last prepared: where its image lies in the calibrated one, and the rigid
  // motions between the calibration's world and its relative system.
  Point2d imageOffset_;
  PlanarTransform2x3 worldToRelative_;
  PlanarTransform2x3 relativeToWorld_;
};

}  // namespace qvl::cal
