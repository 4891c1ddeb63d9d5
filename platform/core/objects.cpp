/*
 * Hands out object IDs and maps them to a type, an address and a disposer, under a lock that
 * readers share. Freeing looks up the registration and lets its disposer destroy the object and
 * release the ID. QvlFree wraps this as a public call that reports unknown IDs.
 */
#include "platform/core/objects.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/core/calibration_service.h"
#include "platform/core/errors.h"
#include "platform/core/process_wide.h"

namespace qvl::core {
namespace {

// Small numbers are more likely a caller's slip than an ID.
constexpr QVL_ID kFirstId = 0x1001;
constexpr QVL_ID kIdLimit = QVL_ID{1} << 31;  // Old records store an ID in 32 bits.

struct IdRange {
  QVL_ID first;
  QVL_ID last;
};

// Values that mean something else where an ID is expected.
constexpr std::array<IdRange, 5> kReservedIds = {{
    {kDefaultUniformCalibration, kDefaultUniformCalibration},
    {Q_NONE, Q_NONE},
    {Q_DEFAULT, Q_DEFAULT},
    {0x40000000, 0x43FFFFFF},  // function codes
    {0x7F000000, 0x7F00000F},  // systems
}};

struct Registration : ObjectEntry {
  ObjectDisposer dispose = nullptr;
};

class ObjectTable {
 public:
  QVL_ID Add(const Registration& registration) {
    const std::unique_lock lock(mutex_);
    for (const IdRange& range : kReservedIds) {
      // IDs grow by one, so a range is met at its first value and skipped whole: 0x40000000
      // becomes 0x44000000.
      if (nextId_ == range.first)
        nextId_ = range.last + 1;
    }
    // The counter stays at the limit, so later calls fail too. Freed IDs are not reused, and a
    // stale one stays unknown.
    if (nextId_ == kIdLimit)
      return Q_NULL;
    objects_.emplace(nextId_, registration);
    return nextId_++;
  }

  void Remove(QVL_ID id) {
    const std::unique_lock lock(mutex_);
    objects_.erase(id);
  }

  // Returns a copy, because the entry may be erased as soon as the lock is released.
  Registration Find(QVL_ID id) const {
    const std::shared_lock lock(mutex_);
    const auto found = objects_.find(id);
    return found == objects_.end() ? Registration() : found->second;
  }

  int64_t count() const {
    const std::shared_lock lock(mutex_);
    return std::ssize(objects_);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<QVL_ID, Registration> objects_;
  QVL_ID nextId_ = kFirstId;
};

ObjectTable& Objects() { return ProcessWide<ObjectTable>(); }

}  // namespace

QVL_ID AllocateId(ObjectType type, void* object, ObjectDisposer dispose) {
  const QVL_ID id = Objects().Add({{type, object}, dispose});
  if (id == Q_NULL)
    ReportError(nullptr, ErrorCode::NotEnoughMemory, u"No object identifier is left.");
  return id;
}

void ReleaseId(QVL_ID id) {
  Objects().Remove(id);
  ForgetCalibrationOf(id);
}

bool FreeObject(QVL_ID id) {
  const Registration registration = Objects().Find(id);
  if (registration.type == ObjectType::None)
    return false;
  // No lock is held here: the disposer calls ReleaseId, which needs the table's exclusive lock. A
  // disposer must make that call itself, or the ID would outlive its object.
  if (registration.dispose != nullptr)
    registration.dispose(id, registration.object);
  else
    ReleaseId(id);
  return true;
}

ObjectEntry LookUpObject(QVL_ID id) {
  // The host system has no entry in the table, so its address stays null.
  if (id == kHostSystem)
    return {ObjectType::System};
  return Objects().Find(id);
}

int64_t LiveObjectCount() { return Objects().count(); }

}  // namespace qvl::core

void QvlFree(QVL_ID object) {
  using namespace qvl::core;
  if (object == Q_NULL)  // as free(NULL) does, so that a cleanup need not ask first
    return;
  RunPublicCall([&] {
    if (!FreeObject(object))
      ReportError(nullptr, ErrorCode::InvalidParameter,
                  u"The identifier is unknown, or its object was freed.");
    FreeUnnamedContexts();
  });
}
