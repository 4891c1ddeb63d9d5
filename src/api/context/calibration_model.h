// What a context asks of the model of its mode. The models themselves are in models/.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "api/context/descriptor.h"
#include "api/context/model_3d_settings.h"
#include "api/context/model_jobs.h"
#include "api/context/types.h"

namespace qvl::cal {

class CExchangeStream;
class CCalibrationContext;

// Remembers which descriptor some values were derived from.
class DescriptorCacheKey {
 public:
  bool Matches(const ImageCalibrationDescriptor& descriptor) const {
    return stamp_ >= 0 && stamp_ == descriptor.changeStamp && contextId_ == descriptor.contextId;
  }

  void Remember(const ImageCalibrationDescriptor& descriptor) {
    contextId_ = descriptor.contextId;
    stamp_ = descriptor.changeStamp;
  }

 private:
  QVL_ID contextId_ = Q_NULL;
  int64_t stamp_ = kNoStamp;
};

class CCalibrationModel {
 public:
  explicit CCalibrationModel(CCalibrationContext& owner) : ownerContext_(owner) {}
  CCalibrationModel(const CCalibrationModel&) = delete;
  CCalibrationModel& operator=(const CCalibrationModel&) = delete;
  virtual ~CCalibrationModel() = default;

  virtual CalibrationMode GetMode() const = 0;

  // True for the subclasses of CCalibrationModel3d, and only for them.
  virtual bool Supports3d() const = 0;

  // Whether the model can work with the coordinate systems of an image that was restored from a file.
  virtual bool AcceptsImageCalibration(const ImageCalibrationDescriptor& descriptor) const = 0;

  // Whether PrepareTransformImage writes the maps' elements itself.
  virtual bool UsesWarpLut() const = 0;

  virtual bool IsGridSizeValid(int64_t rows, int64_t columns, RunOperation operation) const = 0;
  virtual bool HasEnoughPoints(int64_t count, RunOperation operation, bool nonPlanar) const = 0;
  virtual int64_t GetMinimumAccumulationCount() const = 0;

  // Fits the model to the context's active records. The outcome is in `status`.
  virtual void Calibrate(RunOperation operation) = 0;

  // Refresh what the conversions from and to pixels cache about a descriptor. The caller holds the lock.
  virtual void PrepareRelativeOrigin(const ImageCalibrationDescriptor& descriptor) = 0;
  virtual void PrepareRelativeOriginInverse(const ImageCalibrationDescriptor& descriptor) = 0;

  // Takes the lock. Writes only finite values (finite_answers.h), and returns the number of points that got
  // kUnconvertible.
  virtual int64_t TransformCoordinateList(const PointListJob& job) = 0;

  // Fills the maps that turn an image with the first descriptor into one with the second. True when it did.
  virtual bool PrepareTransformImage(const WarpMapJob& job, const ImageCalibrationDescriptor& source,
                                     const ImageCalibrationDescriptor& corrected) = 0;

  // Calibrate without points, from values or from the transforms of an image. Only the uniform model can.
  virtual void SetUniformTransform(const PlanarSimilarity& /*transform*/) {}
  virtual void SetPlanarTransforms(const PlanarTransform2x3& /*worldToPixel*/,
                                   const PlanarTransform2x3& /*pixelToWorld*/,
                                   ImageCalibrationDescriptor& /*descriptor*/) {}

  // Makes a descriptor agree with the model, after either of them changed.
  virtual void RefreshDescriptorTransform(ImageCalibrationDescriptor& descriptor) const {
    descriptor.constantPixelSize = false;
  }

  // The fitted parameters. Restoring, which may fit again, sets `status` as Calibrate does.
  virtual bool SaveParameters(CExchangeStream& stream) const = 0;
  virtual bool RestoreParameters(CExchangeStream& stream) = 0;

  // Only 3D models have settings.
  virtual Model3dSettings* GetSettings() { return nullptr; }
  virtual const Model3dSettings* GetSettingsReadOnly() const { return nullptr; }
  virtual void SaveSettings(CExchangeStream& /*stream*/) const {}
  // False when a stored value is one that its control refuses.
  virtual bool RestoreSettings(CExchangeStream& /*stream*/) { return true; }

  // Back to uncalibrated. The settings stay.
  void Reset() {
    originCache_ = inverseOriginCache_ = {};
    calibrated = false;
    status = CalibrationStatus::NotCalibrated;
  }

  bool calibrated = false;  // set by the context once the status is Calibrated
  CalibrationStatus status = CalibrationStatus::NotCalibrated;

  // Guards the caches. Fitting, saving and restoring don't take it.
  std::recursive_mutex lock;

 protected:
  CCalibrationContext& ownerContext_;
  DescriptorCacheKey originCache_;         // of PrepareRelativeOrigin
  DescriptorCacheKey inverseOriginCache_;  // of PrepareRelativeOriginInverse
};

// Puts an uncalibrated model of the mode into the slot; one that has the mode already is kept and reset. An
// unknown mode leaves the slot empty. Defined in models/.
void CreateCalibrationModel(std::unique_ptr<CCalibrationModel>& slot, CalibrationMode mode,
                            CCalibrationContext& owner);

// True at once unless `write`.
inline bool SaveModelToStream(const CCalibrationModel* model, bool write, CExchangeStream& stream) {
  return !write || (model && model->SaveParameters(stream));
}

}  // namespace qvl::cal
