/*
 * Binds the 3D reconstruction module and checks that a context can supply a coordinate system. The
 * check first obtains the binding, then asks the module for the context's type and its status, and
 * it stops at the first refusal.
 */
#include "foundation/bindings/reconstruction_binding.h"

namespace qvl::cal {
namespace {

// The kInquire values are what is asked of Q3dmapInquire; the other two are answers to compare
// with.
constexpr int64_t kInquireContextType = 1313;
constexpr int64_t kDepthCorrectionContext = 2;
constexpr int64_t kInquireStatus = 159;
constexpr int64_t kCalibratedStatus = 768;

}  // namespace

void ReconstructionBinding::Bind() {
  QVL_BIND(Q3dmapInquire);
  QVL_BIND(Q3dmapGetResult);
  QVL_BIND(Q3dmapInternalGetCoordinateSystem);
  QVL_BIND(Q3dmapInternalSetCoordinateSystem);
}

const ReconstructionBinding* Require3dmapBinding(core::Call* call) {
  const ReconstructionBinding* const binding = Ensure3dmapBinding();
  if (binding == nullptr)
    core::ReportError(call, ErrorCode::InternalError, u"Unable to load the 3d reconstruction module.");
  return binding;
}

bool Validate3dReconstructionContext(core::Call* call, QVL_ID context) {
  // Require3dmapBinding has already reported a failure, so false is returned without a second
  // report.
  const ReconstructionBinding* const module = Require3dmapBinding(call);
  if (module == nullptr)
    return false;
  // The value pointer is null, so the answer is taken from the return value. The type is tested
  // first because a depth correction context is refused whether or not it is calibrated: a type of
  // 2 ends here.
  if (module->Q3dmapInquire(context, Q_DEFAULT, kInquireContextType, nullptr) == kDepthCorrectionContext) {
    return Refuse(call, ErrorCode::InvalidParameter,
                  u"A 3d reconstruction context of type Q_DEPTH_CORRECTION cannot be used because it has no "
                  u"coordinate system.");
  }
  // Only 768 passes; any other status counts as not calibrated.
  if (module->Q3dmapInquire(context, Q_DEFAULT, kInquireStatus, nullptr) != kCalibratedStatus) {
    return Refuse(call, ErrorCode::InvalidParameter,
                  u"The 3d reconstruction coordinate system is not defined yet because the 3d reconstruction "
                  u"context is not calibrated.");
  }
  return true;
}

}  // namespace qvl::cal
