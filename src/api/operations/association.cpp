/*
 * Gives a context or an image a calibration without fitting points: a restored image's own
 * descriptor is linked to a context by its id, a given similarity goes straight into a context's
 * model, or a fresh descriptor is built and attached to a target.
 */
#include "api/operations/association.h"

#include "api/context/resolve.h"
#include "foundation/error_report.h"
#include "platform/core/calibration_service.h"

namespace qvl::cal {

void RestoreAssociation(const CCalibrationContext& context, QVL_ID calibrationId, QVL_ID target) {
  ImageCalibrationDescriptor* const descriptor = GetAttachedDescriptor(target);
  if (!descriptor) {
    return core::ReportError(
        nullptr, ErrorCode::ParameterError,
        u"Q_RESTORE_CALIBRATION must only be used on an image restored via QbufImport() with Q_WITH_CALIBRATION.");
  }
  // The check comes before the id is written, so a refused image keeps the context id that it had.
  if (!context.model->AcceptsImageCalibration(*descriptor)) {
    return core::ReportError(
        nullptr, ErrorCode::ParameterError,
        u"Q_RESTORE_CALIBRATION cannot be done because the coordinate system positions are not compatible with "
        u"calibration context.");
  }
  SetDescriptorContextId(*descriptor, calibrationId);
  core::NotifyDescriptorChanged(target);
}

void CalibrateUniformTransform(CCalibrationContext& context, const PlanarSimilarity& similarity) {
  context.descriptor.ResetPose(CoordinateSystemValue::Relative);
  context.errorValidityFlags = 0;

  CCalibrationModel& model = *context.model;
  model.SetUniformTransform(similarity);
  if (model.status != CalibrationStatus::Calibrated)
    return;
  // No CompleteCalibration runs on this path to derive the flag from the status, so it is set
  // here, after the status has been tested.
  model.calibrated = true;
  ResetCalibrationPointRecords(context);
  model.RefreshDescriptorTransform(context.descriptor);
}

void AttachUniformCalibration(QVL_ID target, const PlanarSimilarity& similarity) {
  ImageCalibrationDescriptor descriptor;
  SetDescriptorToDefaultUniform(descriptor, false);
  SetDescriptorSimilarity(descriptor, similarity);
  AttachDescriptor(target, descriptor);
}

}  // namespace qvl::cal
