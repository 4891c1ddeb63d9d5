/*
 * Turns IDs into calibration contexts and gives images and results their descriptors. A lookup
 * tries the ID as a context first, then follows the descriptor attached to the object, whose
 * contextId leads back to a context. A context enters through RegisterContext and from then on
 * belongs to its ID, so it is DisposeOfContext that deletes it.
 */
#include "api/context/resolve.h"

#include <array>

#include "api/context/descriptor_record.h"
#include "foundation/lazy_singleton.h"
#include "platform/core/calibration_service.h"

namespace qvl::cal {
namespace {

constexpr QVL_ID kPredefinedOwner = 0x7F000001;

std::unique_ptr<CCalibrationContext> CreateDefaultCalibration() {
  auto context = std::make_unique<CCalibrationContext>(kPredefinedOwner);
  InitPredefinedContext(*context, Q_DEFAULT_UNIFORM_CALIBRATION, CalibrationMode::Uniform);
  return context;
}

constinit LazySingleton<CCalibrationContext> defaultCalibration{&CreateDefaultCalibration};

// The delete comes last, so the context still exists while the core is told and its ID is given
// back.
void DisposeOfContext(QVL_ID id, void* context) {
  core::NotifyContextFreed(id);
  core::ReleaseId(id);
  delete static_cast<CCalibrationContext*>(context);
}

}  // namespace

CCalibrationContext& EnsureDefaultCalibration() { return *defaultCalibration.Ensure(); }

QVL_ID RegisterContext(std::unique_ptr<CCalibrationContext> context) {
  // The pointer is released only once there is an ID. After Q_NULL the unique_ptr still owns the
  // context and deletes it on return.
  const QVL_ID id = core::AllocateId(core::ObjectType::CalibrationContext, context.get(), &DisposeOfContext);
  if (id != Q_NULL)
    context.release()->descriptor.contextId = id;
  return id;
}

CCalibrationContext* GetCalibrationContextById(QVL_ID id) {
  if (id == Q_DEFAULT_UNIFORM_CALIBRATION)
    return &EnsureDefaultCalibration();
  return core::FindObject<CCalibrationContext>(id, core::ObjectType::CalibrationContext);
}

ImageCalibrationDescriptor* GetAttachedDescriptor(QVL_ID id) { return core::AttachedDescriptor(id); }

ResolvedCalibration ResolveCalibrationContext(QVL_ID id) {
  if (CCalibrationContext* const context = GetCalibrationContextById(id))
    return ResolvedCalibration::Of(*context);

  const core::ObjectType type = core::GetObjectType(id);
  ImageCalibrationDescriptor* const descriptor = GetAttachedDescriptor(id);
  CCalibrationContext* const context =
      descriptor ? GetCalibrationContextById(descriptor->contextId) : nullptr;
  // An object without a descriptor and one whose descriptor names a context that is gone both end
  // here.
  if (!context)
    return {.objectType = type, .objectId = id};
  return {descriptor->contextId, context, descriptor, type, id};
}

void AttachDescriptor(QVL_ID target, const ImageCalibrationDescriptor& descriptor) {
  std::array<std::byte, GetCurrentRecordSize()> record;
  WriteDescriptorRecord(descriptor, record, kDefaultValue);
  core::AttachCalibrationRecord(target, record);
}

void AssociateContext(const CCalibrationContext& context, QVL_ID calibrationId, QVL_ID target) {
  // Only this copy is renamed; the context's own descriptor keeps its ID.
  ImageCalibrationDescriptor descriptor = context.descriptor;
  if (descriptor.contextId != calibrationId)
    SetDescriptorContextId(descriptor, calibrationId);
  AttachDescriptor(target, descriptor);
}

}  // namespace qvl::cal
