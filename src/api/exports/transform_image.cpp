// QcalTransformImage.

#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"
#include "transform/image/image_correction.h"

namespace qvl::cal {
namespace {

// Splits a control flag into two parts: these bits choose the mode, and what remains chooses the
// output.
constexpr int64_t kModeBits = Q_FIT_INSIDE | Q_FIT_WHOLE | Q_USE_DESTINATION_CALIBRATION;
// Splits an interpolation type in the same way: these bits choose the method, and what remains is
// the border flag.
constexpr int64_t kInterpolationBits = Q_INTERPOLATE_BILINEAR | Q_INTERPOLATE_BICUBIC | Q_INTERPOLATE_NEAREST;

// Returns nothing when either part is not recognized. Q_DEFAULT is answered before the split and
// keeps the defaults of Resampling.
std::optional<image::Resampling> DecodeResampling(int64_t interpolationType) {
  image::Resampling resampling;
  if (interpolationType == Q_DEFAULT)
    return resampling;
  // The masked part is compared as a whole, so it must equal one of the three methods exactly.
  switch (interpolationType & kInterpolationBits) {
    case Q_INTERPOLATE_BILINEAR: resampling.interpolation = image::Interpolation::Bilinear; break;
    case Q_INTERPOLATE_BICUBIC: resampling.interpolation = image::Interpolation::Bicubic; break;
    case Q_INTERPOLATE_NEAREST: resampling.interpolation = image::Interpolation::Nearest; break;
    default: return std::nullopt;
  }
  switch (interpolationType & ~kInterpolationBits) {
    // Without a border flag the border is cleared, the same as for Q_BORDER_CLEAR and
    // Q_BORDER_ANY.
    case 0:
    case Q_BORDER_CLEAR:
    case Q_BORDER_ANY: resampling.border = image::Border::Clear; break;
    case Q_BORDER_KEEP: resampling.border = image::Border::Keep; break;
    case Q_BORDER_REPLICATE: resampling.border = image::Border::Replicate; break;
    default: return std::nullopt;
  }
  return resampling;
}

// The mode may have been cast from any mix of mode bits, so it is compared with the known values.
// Q_FIT_INSIDE together with Q_FIT_WHOLE equals none of them and is refused.
bool CheckModeIsKnown(core::Call* call, const ImageCorrection& correction) {
  using enum CorrectionMode;
  const CorrectionMode mode = correction.mode;
  if (mode != FitInside && mode != FitWhole && mode != UserDefined && mode != UseDestination)
    return RefuseParameter(call, u"Invalid combination flag added to ControlFlag (use at most one).");
  if (mode == UseDestination && !correction.context->model->calibrated)
    return Refuse(
        call, ErrorCode::ParameterError,
        u"Unable to use destination calibration in QcalTransformImage(), because calibration context is "
        u"not calibrated.");
  return true;
}

// Passes for the other modes, which do not take the calibration from the destination.
bool CheckDestinationCalibration(core::Call* call, const ImageCorrection& correction) {
  if (correction.mode != CorrectionMode::UseDestination)
    return true;
  const ImageCalibrationDescriptor* descriptor = GetAttachedDescriptor(correction.destination->id);
  if (descriptor == nullptr || !descriptor->constantPixelSize)
    return RefuseParameter(
        call,
        u"To use Q_USE_DESTINATION_CALIBRATION, destination image must be calibrated and have "
        u"a constant pixel size.");
  return true;
}

// A map destination must have the type that belongs to the map format kept in the context's warp
// map cache.
bool CheckMapType(core::Call* call, const ImageCorrection& correction) {
  return correction.destination->type == MapTypeOf(correction.context->warpMapCache.mapFormat) ||
         RefuseParameter(call, u"Invalid depth for lut destination.");
}

bool CheckLensDistortionOnly(core::Call* call, const ImageCorrection& correction) {
  const CCalibrationModel& model = *correction.context->model;
  if (!model.Supports3d() || !model.calibrated)
    return RefuseParameter(
        call,
        u"Unable to use Q_CORRECT_LENS_DISTORTION_ONLY without a successfully calibrated 3D "
        u"calibration context.");
  // A constant pixel size marks a corrected image. The descriptor may be the context's own, when
  // the image's attached one is not used.
  if (correction.sourceDescriptor->constantPixelSize)
    return RefuseParameter(
        call, u"Unable to perform Q_CORRECT_LENS_DISTORTION_ONLY if source image is already corrected.");
  // UserDefined can arise without any flag in this call, since the context's stored mode applies
  // when no mode bit is given.
  if (correction.mode == CorrectionMode::UserDefined || correction.mode == CorrectionMode::UseDestination)
    return RefuseParameter(call,
                           u"Unable to use Q_CORRECT_LENS_DISTORTION_ONLY with Q_USER_DEFINED or "
                           u"Q_USE_DESTINATION_CALIBRATION.");
  return true;
}

struct TransformImageCall {
  static constexpr ExportedFunction kFunction = kQcalTransformImage;
  QVL_ID source;
  QVL_ID destination;
  QVL_ID context;  // Q_NULL for Q_DEFAULT
  int64_t interpolationType;
  int64_t operationType;
  int64_t controlFlag;

  // The context is optional, because the source image may bring its own calibration.
  auto Objects() const {
    using enum ObjectKinds;
    return std::array{Object<Image>(source), Object<Image | Lut>(destination),
                      OptionalObject<Context>(context)};
  }

  // Unknown bits stay in the result, so that CheckDestination can refuse them.
  int64_t OutputFlag() const { return controlFlag & ~kModeBits; }

  // With Q_FIT_WHOLE + Q_OUTPUT_X_MAP, the mode bit is removed first and MapX remains. Any unknown
  // flag counts as Image here, so this answer alone does not prove the flag valid.
  CorrectionOutput Output() const {
    switch (OutputFlag()) {
      case Q_OUTPUT_X_MAP: return CorrectionOutput::MapX;
      case Q_OUTPUT_Y_MAP: return CorrectionOutput::MapY;
      default: return CorrectionOutput::Image;
    }
  }

  // Nothing, after a report, when there is no calibration to correct with.
  std::optional<ImageCorrection> Describe(core::Call* call) const {
    const ImageCalibrationDescriptor* attached = GetAttachedDescriptor(source);
    // An image with a constant pixel size uses its own calibration, whatever context is given.
    // Otherwise the given context wins if it differs: an image attached to context 7, called with
    // context 9, is corrected with 9.
    const bool usesAttached =
        attached && (attached->constantPixelSize || context == Q_NULL || context == attached->contextId);
    CCalibrationContext* chosen = GetCalibrationContextById(usesAttached ? attached->contextId : context);
    if (chosen == nullptr) {
      RefuseMissingCalibration(call);
      return std::nullopt;
    }
    // Without mode bits, the mode kept in the context's warp map cache applies.
    const int64_t modeBits = controlFlag & kModeBits;
    // The pointers are borrowed from the image, the buffers and the context, which must outlive
    // the description. An interpolation type that cannot be decoded becomes the default here;
    // CheckDestination decodes it again to report it.
    return ImageCorrection{.context = chosen,
                           .source = core::FindBuffer(source),
                           .sourceDescriptor = usesAttached ? attached : &chosen->descriptor,
                           .destination = core::FindBuffer(destination),
                           .mode = modeBits != 0 ? CorrectionMode{modeBits} : chosen->warpMapCache.mode,
                           .operation = operationType == Q_DEFAULT ? CorrectionOperation::All
                                                                   : CorrectionOperation{operationType},
                           .output = Output(),
                           .resampling = DecodeResampling(interpolationType).value_or(image::Resampling{})};
  }

  // A lut receives a coordinate map and an image receives pixels, so each test asks a different
  // question of each kind.
  bool CheckDestination(core::Call* call, const ImageCorrection& correction) const {
    const bool isLut = correction.destination->kind == core::ObjectType::Lut;
    if (isLut && !CheckMapType(call, correction))
      return false;
    // No pixels are interpolated into a lut, so only Q_DEFAULT is accepted for it.
    if (isLut ? interpolationType != Q_DEFAULT : !DecodeResampling(interpolationType))
      return RefuseParameter(call, u"Invalid interpolation type specified.");
    // A lut must be given one of the two map flags. An image is tested on the raw flag, because
    // Output() would turn an unknown one into Image.
    if (isLut ? correction.output == CorrectionOutput::Image
              : OutputFlag() != Q_DEFAULT && OutputFlag() != Q_OUTPUT_IMAGE)
      return RefuseParameter(call, u"Invalid control flag.");
    if (isLut && correction.mode == CorrectionMode::UseDestination)
      return RefuseParameter(call, u"Q_USE_DESTINATION_CALIBRATION cannot be used when extracting luts.");
    return CheckDestinationCalibration(call, correction);
  }

  bool Check(core::Call* call) const {
    if (!CheckNotDefaultCalibration(call, context))
      return false;
    // Describe reports a missing calibration itself, so an empty result only needs to end the
    // check.
    const auto correction = Describe(call);
    if (!correction || !CheckModeIsKnown(call, *correction) || !CheckDestination(call, *correction))
      return false;
    // The operation was cast from the caller's number, so it is compared with both known values
    // before it passes.
    if (correction->operation == CorrectionOperation::LensDistortionOnly)
      return CheckLensDistortionOnly(call, *correction);
    return correction->operation == CorrectionOperation::All ||
           RefuseParameter(call, u"Invalid operation type.");
  }

  void Run(core::Call* call) const {
    // Comes first because Describe looks up the buffers, and the later checks dereference them.
    if (!CheckObjects(call, *this))
      return;
    const auto correction = Describe(call);
    // The checks that the correction depends on are repeated for calls made while checking is off.
    // The map type matters only when a map is written.
    if (correction && CheckModeIsKnown(call, *correction) && CheckDestinationCalibration(call, *correction) &&
        (correction->output == CorrectionOutput::Image || CheckMapType(call, *correction)))
      TransformImageWithCalibration(*correction);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalTransformImage(QVL_ID source, QVL_ID destination, QVL_ID context, int64_t interpolationType,
                        int64_t operationType, int64_t controlFlag) {
  // Q_DEFAULT becomes Q_NULL, so Describe has a single value to test for a context that was not
  // given.
  Invoke(TransformImageCall{source, destination, context == Q_DEFAULT ? Q_NULL : context, interpolationType,
                            operationType, controlFlag});
}

void QcalTransformImageUnpack(QvlCallRecord* record) { Unpack<TransformImageCall>(record); }
