// QcalAlloc and QcalFree.
#include <array>
#include <memory>

#include "api/context/fixturing_offset.h"
#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"
#include "api/exports/registration.h"

namespace qvl::cal {
namespace {

// The model can be missing after RecreateCalibrationModel. The context is then never registered:
// the unique_ptr deletes it here and the caller gets Q_NULL.
QVL_ID AllocateContext(QVL_ID system, CalibrationMode mode) {
  auto context = std::make_unique<CCalibrationContext>(system);
  RecreateCalibrationModel(*context, mode);
  return context->model ? RegisterContext(std::move(context)) : Q_NULL;
}

QVL_ID AllocateFixturingOffset(QVL_ID system) {
  auto offset = std::make_unique<CFixturingOffset>();
  offset->ownerSystem = static_cast<double>(system);
  return core::AdoptObject(core::ObjectType::FixturingOffset, std::move(offset));
}

// There is no object behind this ID, so its disposer has nothing to delete and only gives the ID
// back.
QVL_ID AllocateBareIdentifier() {
  return core::AllocateId(core::ObjectType::BareIdentifier, nullptr,
                          [](QVL_ID id, void*) { core::ReleaseId(id); });
}

struct AllocCall {
  static constexpr ExportedFunction kFunction = kQcalAlloc;
  QVL_ID system;
  int64_t mode;
  int64_t initFlag;
  QVL_ID* idPtr;

  auto Objects() const { return std::array{Object<ObjectKinds::System>(system)}; }

  // Run repeats this test because Allocate casts every mode that it does not handle itself to
  // CalibrationMode. An unknown value must not get that far.
  bool CheckMode(core::Call* call) const {
    return IsCalibrationMode(mode) || mode == Q_FIXTURING_OBJECT || mode == Q_BARE_IDENTIFIER ||
           RefuseParameter(call, u"Invalid calibration mode.");
  }

  bool Check(core::Call* call) const {
    return CheckSystemIsHost(call, system) && CheckMode(call) &&
           (initFlag == Q_DEFAULT || RefuseParameter(call, u"Invalid mode flag."));
  }

  QVL_ID Allocate() const {
    switch (mode) {
      case Q_FIXTURING_OBJECT: return AllocateFixturingOffset(system);
      case Q_BARE_IDENTIFIER: return AllocateBareIdentifier();
      default: return AllocateContext(system, static_cast<CalibrationMode>(mode));
    }
  }

  // A refused call leaves the caller's ID as it was; one that reached the core stores what came back.
  QVL_ID Run(core::Call* call) const {
    if (!IsModuleRegistered() || !CheckMode(call))
      return Q_NULL;
    const QVL_ID id = Allocate();
    // The caller may pass no pointer. If it did, a failed allocation stores Q_NULL there too,
    // unlike a refusal above.
    if (idPtr)
      *idPtr = id;
    return id;
  }

  void NotifyFromTwin(QVL_ID id) const { NotifyCreated(id); }
};

struct FreeCall {
  static constexpr ExportedFunction kFunction = kQcalFree;
  QVL_ID id;

  auto Objects() const {
    using enum ObjectKinds;
    return std::array{Object<Context | FixturingOffset | BareIdentifier>(id)};
  }

  bool Check(core::Call* call) const { return CheckNotDefaultCalibration(call, id); }

  // The default uniform calibration is no object of the core's, so it is never freed.
  bool Run(core::Call* call) const { return CheckObjects(call, *this) && core::FreeObject(id); }

  void NotifyFromTwin(bool) const { core::Notify(core::Notification::ObjectFreed); }
};

}  // namespace

// Both QcalFree and the core's own requests to free an object can come through here; forceRecord
// picks the recording road instead of leaving the choice to the core.
void FreeForCore(QVL_ID id, bool forceRecord) {
  // The type has to be read, and the notice sent, before the call, while the ID still leads to a
  // live context. Other kinds of object get no such notice.
  if (core::GetObjectType(id) == core::ObjectType::CalibrationContext)
    core::Notify(core::Notification::ContextAboutToGo, id);
  // This second notice follows only a successful free, so a refused one, such as that of the
  // default uniform calibration, does not send it.
  if (Invoke(FreeCall{id}, forceRecord ? Road::Record : Road::CoreDecides))
    core::Notify(core::Notification::ObjectFreed);
}

}  // namespace qvl::cal

using namespace qvl;
using namespace qvl::cal;

// A mode of Q_DEFAULT is replaced by Q_LINEAR_INTERPOLATION before the call is built, so the
// checks and Allocate only deal with the mode that is really meant.
QVL_ID QcalAlloc(QVL_ID system, int64_t mode, int64_t initFlag, QVL_ID* idPtr) {
  // The system is kept as given: Q_DEFAULT stands for the host, and an inquiry answers it back.
  const QVL_ID id =
      Invoke(AllocCall{system, mode == Q_DEFAULT ? Q_LINEAR_INTERPOLATION : mode, initFlag, idPtr});
  NotifyCreated(id);
  return id;
}

void QcalAllocUnpack(QvlCallRecord* record) { Unpack<AllocCall>(record); }

void QcalFree(QVL_ID id) { FreeForCore(id, false); }
void QcalFreeUnpack(QvlCallRecord* record) { Unpack<FreeCall>(record); }
