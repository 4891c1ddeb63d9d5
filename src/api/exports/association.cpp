// QcalAssociate and QcalUniform.
#include "api/operations/association.h"

#include <array>

#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"
#include "foundation/measure.h"
#include "platform/core/calibration_service.h"

namespace qvl::cal {
namespace {

// Gives the target a calibration from one of several sources: a context, whose descriptor is
// copied under its ID; another object, whose calibration is copied; or Q_NULL, which removes what
// the target has.
struct AssociateCall {
  static constexpr ExportedFunction kFunction = kQcalAssociate;
  QVL_ID calibration;
  QVL_ID target;
  int64_t controlFlag;

  auto Objects() const {
    using enum ObjectKinds;
    // The source is optional because Q_NULL is a request to remove the calibration. The target
    // must be able to carry one, so a context is not accepted there.
    return std::array{OptionalObject<kCalibratedObjects | Display | FixturingOffset>(calibration),
                      Object<kCalibrationCarriers>(target)};
  }

  bool Check(core::Call* call) const { return CheckNotDefaultCalibration(call, calibration); }

  void Run(core::Call* call) const {
    if (!CheckObjects(call, *this))
      return;
    const CCalibrationContext* const context = GetCalibrationContextById(calibration);
    // The restore flag is tested before the source is looked at further. With Q_NULL as the source
    // it is therefore refused, and the target keeps its calibration.
    if (controlFlag == Q_RESTORE_CALIBRATION && !context)
      RefuseParameter(call, u"Q_RESTORE_CALIBRATION must only be used with a calibration context.");
    else if (controlFlag == Q_RESTORE_CALIBRATION)
      RestoreAssociation(*context, calibration, target);
    else if (context)
      AssociateContext(*context, calibration, target);
    else if (calibration == Q_NULL)
      core::RemoveCalibration(target);
    else
      CopyFromObject();
  }

  // A display stands for the context of the image that it shows, unless that image needs none.
  void CopyFromObject() const {
    const QVL_ID designated = core::AttachedCalibrationId(calibration);
    // The default calibration takes the copying branch because QcalAssociate refuses it as a
    // source. If designated is Q_NULL, the nested call removes the target's calibration.
    if (KindOfObject(calibration) == ObjectKinds::Display && designated != Q_DEFAULT_UNIFORM_CALIBRATION)
      QcalAssociate(designated, target, Q_DEFAULT);
    else
      core::CopyCalibration(calibration, target);
  }
};

// Calibrates a uniform context in place, or gives an image or a result a uniform calibration of
// its own.
struct UniformCall {
  static constexpr ExportedFunction kFunction = kQcalUniform;
  static constexpr bool kAnnouncesFirstUse = true;
  QVL_ID target;
  PlanarSimilarity similarity;
  int64_t controlFlag;

  auto Objects() const { return std::array{Object<kCalibratedObjects>(target)}; }

  bool Check(core::Call* call) const {
    if (controlFlag != Q_DEFAULT)
      return RefuseParameter(call, u"Invalid control flag.");
    // The test is written as a negated comparison so that NaN is refused as well: NaN > 0 is
    // false.
    if (!(similarity.scaleX > 0 && similarity.scaleY > 0))
      return RefuseParameter(call, u"PixelSize should be greater than 0.");
    return CheckNotDefaultCalibration(call, target);
  }

  // Called from Run, so it also guards the fit when Check was skipped.
  bool CheckNumbers(core::Call* call) const {
    return CheckInput(call, HoldsMeasures(similarity.origin) && IsScale(similarity.scaleX) &&
                                IsScale(similarity.scaleY) && IsMeasure(similarity.angle));
  }

  // Passes without a context, since an image or a result has no mode that could conflict.
  bool CheckMode(core::Call* call, const CCalibrationContext* context) const {
    return !context || context->model->GetMode() == CalibrationMode::Uniform ||
           RefuseParameter(call,
                           u"Only contexts allocated with Q_UNIFORM_TRANSFORMATION support QcalUniform().");
  }

  // Every image given a uniform calibration names the default one, so that is never calibrated anew, also
  // with checking off.
  void Run(core::Call* call) const {
    if (!CheckObjects(call, *this) || !CheckNotDefaultCalibration(call, target))
      return;
    CCalibrationContext* const context = GetCalibrationContextById(target);
    if (!CheckMode(call, context) || !CheckNumbers(call))
      return;
    // A target that is no context is done here, without the change and status notices that follow
    // a context's calibration.
    if (!context)
      return AttachUniformCalibration(target, similarity);
    // The status must be read before the fit overwrites it, for AnnounceCalibration reports a
    // status change only when the two differ.
    const CalibrationStatus before = context->model->status;
    CalibrateUniformTransform(*context, similarity);
    AnnounceCalibration(target, before, context->model->status);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalAssociate(QVL_ID calibration, QVL_ID target, int64_t controlFlag) {
  Invoke(AssociateCall{calibration, target, controlFlag});
}

void QcalAssociateUnpack(QvlCallRecord* record) { Unpack<AssociateCall>(record); }

void QcalUniform(QVL_ID contextOrImage, double offsetX, double offsetY, double pixelSizeX, double pixelSizeY,
                 double angle, int64_t controlFlag) {
  // The values fill PlanarSimilarity in order: the origin from the two offsets, then scaleX,
  // scaleY and the angle.
  Invoke(UniformCall{contextOrImage, {{offsetX, offsetY}, pixelSizeX, pixelSizeY, angle}, controlFlag});
  NotifyContextChanged(contextOrImage);
}

void QcalUniformUnpack(QvlCallRecord* record) { Unpack<UniformCall>(record); }
