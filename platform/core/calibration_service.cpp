/*
 * Keeps a carrier for an object ID: its descriptor, its place within a parent and the IDs of its
 * regions. Entry points reach the carriers through LockedCarriers, which holds one recursive lock
 * while it lives, and work on descriptors through the registered table. An attached or changed
 * descriptor is copied from parent to region down the tree, shifted by the region's offset each
 * time. PlaceRegion builds that tree and ForgetCalibrationOf closes the gap that a released ID
 * leaves, whether or not a module is registered.
 */
#include "platform/core/calibration_service.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/core/objects.h"
#include "platform/core/process_wide.h"

namespace qvl::core {
namespace {

constinit CalibrationServiceTable services{};
constinit std::atomic<bool> registered = false;

// Frees through the table in force at that moment, so a descriptor must be gone before another
// table replaces the one that created it.
struct DescriptorDeleter {
  void operator()(Descriptor* descriptor) const { services.freeDescriptor(descriptor); }
};
using OwnedDescriptor = std::unique_ptr<Descriptor, DescriptorDeleter>;

OwnedDescriptor NewDescriptor() {
  OwnedDescriptor descriptor(services.createDescriptor());
  services.resetDescriptor(*descriptor);
  return descriptor;
}

// An object that has a descriptor, a parent or regions.
struct Carrier {
  OwnedDescriptor descriptor;
  QVL_ID parent = Q_NULL;
  int64_t x = 0;  // within the parent
  int64_t y = 0;
  std::set<QVL_ID> regions;

  Descriptor& DescriptorForWriting() {
    if (!descriptor)
      descriptor = NewDescriptor();
    return *descriptor;
  }

  // Overwrites a descriptor that is already there instead of replacing it, so pointers to it stay
  // good. A null source frees it.
  void Take(const Descriptor* source, int64_t dx, int64_t dy) {
    if (source == nullptr)
      descriptor.reset();
    else
      services.copyDescriptorWithOffset(DescriptorForWriting(), *source, dx, dy);
  }
};

struct Carriers {
  std::recursive_mutex mutex;  // The module's entries may call back into the core.
  // Callers hold references to carriers while others are inserted, which this container allows: a
  // rehash does not move its elements.
  std::unordered_map<QVL_ID, Carrier> byId;
  std::set<QVL_ID> keptContexts;
};

// The carriers, for as long as this holds their lock.
class LockedCarriers {
 public:
  std::unordered_map<QVL_ID, Carrier>& all() { return carriers_.byId; }
  std::set<QVL_ID>& keptContexts() { return carriers_.keptContexts; }
  // Makes an empty carrier for an ID that has none; Find does not.
  Carrier& operator[](QVL_ID id) { return all()[id]; }

  Carrier* Find(QVL_ID id) {
    const auto found = all().find(id);
    return found == all().end() ? nullptr : &found->second;
  }

  Descriptor* DescriptorOf(QVL_ID id) {
    const Carrier* const carrier = Find(id);
    return carrier != nullptr ? carrier->descriptor.get() : nullptr;
  }

  // Calls visit(region, its parent) for every region below the object, parents first.
  template <class Visitor>
  void ForEachRegion(QVL_ID id, Visitor visit) {
    // The regions still to be descended into. If 1 has regions 2 and 3, with 4 below 2 and 5 below
    // 3, the visits run 2, 3, 5, 4. An ID without a carrier gets no visits.
    std::vector<const Carrier*> parents;
    for (const Carrier* parent = Find(id); parent != nullptr;) {
      for (const QVL_ID regionId : parent->regions) {
        Carrier& region = (*this)[regionId];
        visit(region, *parent);
        parents.push_back(&region);
      }
      if (parents.empty())
        break;
      parent = parents.back();
      parents.pop_back();
    }
  }

  // Offsets are relative to the direct parent, so this relies on parents coming first: a nested
  // region copies what its parent has just received. Where the parent has no descriptor, the
  // regions lose theirs.
  void PassDown(QVL_ID id) {
    ForEachRegion(id, [](Carrier& region, const Carrier& parent) {
      region.Take(parent.descriptor.get(), region.x, region.y);
    });
  }

  // Attaching an object's own descriptor to it changes nothing. Null goes on even if the object
  // has none, because its regions may still carry one to be cleared.
  void Attach(QVL_ID id, const Descriptor* descriptor) {
    if (descriptor == DescriptorOf(id) && descriptor != nullptr)
      return;
    (*this)[id].Take(descriptor, 0, 0);
    PassDown(id);
  }

 private:
  Carriers& carriers_ = ProcessWide<Carriers>();
  // Declared after carriers_, whose mutex it locks on construction.
  std::lock_guard<std::recursive_mutex> lock_{carriers_.mutex};
};

bool CanCarry(QVL_ID object) { return registered && GetObjectType(object) != ObjectType::None; }

}  // namespace

// The descriptors go first, while the table that made them is still in place. The carriers stay,
// with their parents and regions, so a calibration attached under the next module still finds its
// way down.
void RegisterCalibrationModule(const CalibrationServiceTable* table) {
  LockedCarriers carriers;
  registered = false;
  for (auto& [id, carrier] : carriers.all())
    carrier.descriptor.reset();
  if (table != nullptr) {
    services = *table;
    registered = true;
  }
}

const CalibrationServiceTable* CalibrationServices() { return registered ? &services : nullptr; }

Descriptor* AttachedDescriptor(QVL_ID object) { return LockedCarriers().DescriptorOf(object); }

Descriptor* DescriptorForWriting(QVL_ID object) {
  return CanCarry(object) ? &LockedCarriers()[object].DescriptorForWriting() : nullptr;
}

QVL_ID AttachedCalibrationId(QVL_ID object) {
  LockedCarriers carriers;
  const Descriptor* const descriptor = carriers.DescriptorOf(object);
  return descriptor != nullptr ? services.getContextId(*descriptor) : Q_NULL;
}

void NotifyDescriptorChanged(QVL_ID object) { LockedCarriers().PassDown(object); }

void NotifyDescriptorMoved(QVL_ID object, const cal::RelativeMove* move) {
  // A region that is skipped does not end the walk: its own regions are still visited and compared
  // with it, their direct parent.
  LockedCarriers().ForEachRegion(object, [&](Carrier& region, const Carrier& parent) {
    // A region that was given a calibration of its own has no part in its parent's.
    if (region.descriptor && parent.descriptor &&
        services.getContextId(*region.descriptor) == services.getContextId(*parent.descriptor))
      services.deriveDescriptor(*region.descriptor, *parent.descriptor, move, region.x, region.y);
  });
}

bool AttachCalibrationRecord(QVL_ID object, std::span<const std::byte> record) {
  if (!CanCarry(object))
    return false;
  const OwnedDescriptor descriptor = NewDescriptor();
  if (!services.readRecord(*descriptor, record, UnnamedRecord::NamesDefaultUniform))
    return false;
  // A default descriptor is attached as null, so the object ends up carrying none.
  LockedCarriers().Attach(object, services.isDefaultDescriptor(*descriptor) ? nullptr : descriptor.get());
  return true;
}

std::vector<std::byte> GetCalibrationRecord(QVL_ID object, double version, RecordContent content) {
  if (!registered)
    return {};
  const OwnedDescriptor descriptor = NewDescriptor();
  // The lock lasts only for this copy; the record is then measured and written from the private
  // descriptor.
  if (LockedCarriers carriers; const Descriptor* const attached = carriers.DescriptorOf(object))
    services.copyDescriptor(*descriptor, *attached);
  std::vector<std::byte> record(services.getRecordSize(*descriptor, version, content));
  if (!services.writeRecord(*descriptor, record, version, content))
    record.clear();
  return record;
}

void CopyCalibration(QVL_ID source, QVL_ID target) {
  if (!CanCarry(target))
    return;
  // One lock spans the lookup and the copy, so the source's descriptor cannot be freed in between.
  LockedCarriers carriers;
  carriers.Attach(target, carriers.DescriptorOf(source));
}

void RemoveCalibration(QVL_ID object) {
  if (CanCarry(object))
    LockedCarriers().Attach(object, nullptr);
}

void NotifyContextFreed(QVL_ID context) {
  LockedCarriers carriers;
  // Regions have carriers of their own here, so nothing needs passing down.
  for (auto& [id, carrier] : carriers.all()) {
    if (!carrier.descriptor || services.getContextId(*carrier.descriptor) != context)
      continue;
    if (services.getConstantPixelSize(*carrier.descriptor))
      services.setContextId(*carrier.descriptor, kDefaultUniformCalibration);
    else
      carrier.descriptor.reset();
  }
}

void KeepContextWhileNamed(QVL_ID context) { LockedCarriers().keptContexts().insert(context); }

void FreeUnnamedContexts() {
  std::set<QVL_ID> unnamed;
  if (LockedCarriers carriers; !carriers.keptContexts().empty()) {
    // Names still in use move back. With 7 and 9 kept and only 7 named by a descriptor, 7 returns
    // and 9 is left to be freed. A second descriptor that names 7 extracts an empty node, whose
    // insertion does nothing.
    unnamed.swap(carriers.keptContexts());
    for (const auto& [id, carrier] : carriers.all()) {
      if (carrier.descriptor)
        carriers.keptContexts().insert(unnamed.extract(services.getContextId(*carrier.descriptor)));
    }
  }
  // By now the lock is released, so objects are freed without it.
  for (const QVL_ID context : unnamed)
    FreeObject(context);
}

void PlaceRegion(QVL_ID id, QVL_ID parent, int64_t x, int64_t y) {
  LockedCarriers carriers;
  Carrier& region = carriers[id];
  // Used only when no live parent is given: the region then shifts its own descriptor by the
  // difference. A move from (10, 20) to (14, 18) shifts it by (4, -2).
  const int64_t dx = x - region.x, dy = y - region.y;
  region.x = x;
  region.y = y;
  if (GetObjectType(parent) != ObjectType::None) {
    region.parent = parent;
    carriers[parent].regions.insert(id);
    region.Take(carriers.DescriptorOf(parent), x, y);
  } else {
    region.Take(region.descriptor.get(), dx, dy);
  }
}

void ForgetCalibrationOf(QVL_ID id) {
  LockedCarriers carriers;
  const Carrier* const carrier = carriers.Find(id);
  if (carrier == nullptr)
    return;
  // Its regions pass to its own parent, so that they still follow the outermost image.
  Carrier* const parent = carriers.Find(carrier->parent);
  // Offsets add up: a region at (3, 2) in a carrier at (10, 5) lands at (13, 7) in the outer
  // parent. Its descriptor needs no change.
  for (const QVL_ID regionId : carrier->regions) {
    Carrier& region = carriers[regionId];
    region.parent = carrier->parent;
    if (parent != nullptr) {
      region.x += carrier->x;
      region.y += carrier->y;
      parent->regions.insert(regionId);
    }
  }
  if (parent != nullptr)
    parent->regions.erase(id);
  // Comes last, as the loop above reads the carrier's regions and place.
  carriers.all().erase(id);
}

}  // namespace qvl::core
