/*
 * Brings a model slot to the requested mode, either by resetting the model it already holds or by
 * putting a new one, bound to the given context, in its place.
 */
#include "api/context/calibration_model.h"
#include "api/context/context.h"
#include "models/camera_model.h"
#include "models/linear_interpolation_model.h"
#include "models/perspective_model.h"
#include "models/robotics_model.h"
#include "models/uniform_model.h"

namespace qvl::cal {
namespace {

std::unique_ptr<CCalibrationModel> MakeModel(CalibrationMode mode, CCalibrationContext& owner) {
  switch (mode) {
    case CalibrationMode::LinearInterpolation: return std::make_unique<CLinearInterpolationModel>(owner);
    case CalibrationMode::Perspective: return std::make_unique<CPerspectiveModel>(owner);
    case CalibrationMode::Camera: return std::make_unique<CCameraModel>(owner);
    case CalibrationMode::Robotics: return std::make_unique<CRoboticsModel>(owner);
    case CalibrationMode::Uniform: return std::make_unique<CUniformTransformationModel>(owner);
    default: return nullptr;
  }
}

}  // namespace

void CreateCalibrationModel(std::unique_ptr<CCalibrationModel>& slot, CalibrationMode mode,
                            CCalibrationContext& owner) {
  if (slot && slot->GetMode() == mode)
    return slot->Reset();
  // The new model is built before the assignment destroys the old one. A mode without a case above
  // leaves the slot empty.
  slot = MakeModel(mode, owner);
  // A reset has returned before this, so only a newly made robotics model defines RobotBase.
  if (slot && mode == CalibrationMode::Robotics)
    owner.descriptor.Define(CoordinateSystemValue::RobotBase);
}

}  // namespace qvl::cal
