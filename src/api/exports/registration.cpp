/*
 * Hands the core a table of functions through which it reaches calibration: some are exported
 * routines, others small adapters over a descriptor. A static object registers the table while the
 * library's static objects are constructed, and registers null in its place when it is destroyed.
 * A descriptor refers to its context by ID, so the adapters that need the context look it up for
 * each call. A stored record is the descriptor's own part, whose size depends on the version,
 * followed where needed by the context's stream; one helper decides for both measuring and writing
 * whether that stream is there.
 */
#include "api/exports/registration.h"

#include "api/context/descriptor_record.h"
#include "api/context/resolve.h"
#include "persist/context/calibration_check.h"
#include "persist/context/save_restore.h"
#include "platform/core/calibration_service.h"

namespace qvl::cal {
namespace {

using core::Descriptor;

// The core has its own constant for this sum of two public flags. If either side changes, the
// build stops here.
static_assert(core::kToPixelsInFront == Q_TO_PIXELS + Q_REJECT_BEHIND);

Descriptor* CreateDescriptor() { return new Descriptor; }
// Pairs with the `new` in CreateDescriptor, so a descriptor is allocated and freed by the same
// library.
void FreeDescriptor(Descriptor* descriptor) { delete descriptor; }

void CopyImageCalibrationDescriptor(Descriptor& destination, const Descriptor& source) {
  destination = source;
}

void CopyDescriptorWithOffset(Descriptor& destination, const Descriptor& source, int64_t dx, int64_t dy) {
  destination = source;
  // The shift is added to the source's offsets: a source at (10, 20) moved by (5, -3) gives (15,
  // 17). Everything else stays as copied.
  SetDescriptorImageOffsets(destination, source.imageOffsetX + dx, source.imageOffsetY + dy);
}

QVL_ID GetDescriptorContextId(const Descriptor& descriptor) { return descriptor.contextId; }
bool GetDescriptorConstantPixelSize(const Descriptor& descriptor) { return descriptor.constantPixelSize; }

void GetDescriptorImageOffsets(const Descriptor& descriptor, int64_t& x, int64_t& y) {
  x = descriptor.imageOffsetX;
  y = descriptor.imageOffsetY;
}

// In pixels per world unit.
void GetDescriptorPixelScale(const Descriptor& descriptor, double& x, double& y) {
  // The descriptor stores world units per pixel, so the value is inverted: a scale of 0.5 units
  // per pixel is answered as 2 pixels per unit.
  x = 1 / descriptor.scaleX;
  y = 1 / descriptor.scaleY;
}

void GetDescriptorOffsets(const Descriptor& descriptor, double& x, double& y) {
  x = descriptor.offsetX;
  y = descriptor.offsetY;
}

// The context whose stream follows the record, if any. The default uniform calibration has nothing to save.
CCalibrationContext* ContextToAppend(const Descriptor& descriptor, core::RecordContent content) {
  if (content == core::RecordContent::DescriptorOnly || descriptor.contextId == Q_DEFAULT_UNIFORM_CALIBRATION)
    return nullptr;
  // An ID that names no context gives null as well, and the record then stands alone.
  return GetCalibrationContextById(descriptor.contextId);
}

int64_t GetDescriptorRecordSizeAtVersion(const Descriptor& descriptor, double version,
                                         core::RecordContent content) {
  CCalibrationContext* const context = ContextToAppend(descriptor, content);
  return GetDescriptorRecordSize(version) + (context ? MeasureContextStream(*context).size : 0);
}

bool WriteDescriptorToBuffer(const Descriptor& descriptor, std::span<std::byte> buffer, double version,
                             core::RecordContent content) {
  // The descriptor's part goes first, and a failure there ends the call before the buffer is split
  // or the context looked up.
  if (!WriteDescriptorRecord(descriptor, buffer, version))
    return false;
  CCalibrationContext* const context = ContextToAppend(descriptor, content);
  // The stream starts right where the descriptor's part ends. With a buffer of 1000 bytes and a
  // part of 200, it gets the 800 bytes from offset 200. The buffer must hold at least the first
  // part for this split to be valid.
  const std::span<std::byte> rest = buffer.subspan(GetDescriptorRecordSize(version));
  return !context || SaveContextToMemory(*context, rest.data(), rest.size(), version).done();
}

bool ReadDescriptorFromRecord(Descriptor& descriptor, std::span<const std::byte> record,
                              core::UnnamedRecord unnamed) {
  if (!ReadDescriptorRecord(descriptor, record))
    return false;
  // All three conditions are needed: the caller asked for this reading, the pixel size is
  // constant, and the record names no context. Otherwise the ID stays as it was read.
  if (unnamed == core::UnnamedRecord::NamesDefaultUniform && descriptor.constantPixelSize &&
      descriptor.contextId == Q_NULL)
    descriptor.contextId = Q_DEFAULT_UNIFORM_CALIBRATION;  // the stamp stays as it was stored
  return true;
}

bool IsSoundDescriptorCalibration(const Descriptor& descriptor) {
  const CCalibrationContext* const context = GetCalibrationContextById(descriptor.contextId);
  // A descriptor without a context passes, as there is nothing to compare it with.
  return context == nullptr || IsSoundCalibration(*context, descriptor);
}

bool WriteDefaultDescriptorRecord(std::span<std::byte> buffer, double version) {
  Descriptor descriptor;
  // The reset gives the local descriptor its default content before it is written out.
  ResetDescriptor(descriptor);
  return WriteDescriptorRecord(descriptor, buffer, version);
}

void RegisterCalibrationServices() {
  // The braces set every entry to null first, so an entry that is not assigned below is null and
  // not garbage.
  core::CalibrationServiceTable table{};
  table.associate = QcalAssociate;
  // This entry, `free` and `stream` use the ForCore forms, whose extra argument lets the core
  // force the record road.
  table.inquire = InquireForCore;
  table.free = FreeForCore;
  table.stream = StreamForCore;
  table.transformCoordinateList = QcalTransformCoordinateList;
  table.transformResult = QcalTransformResult;
  table.transformResultAtPosition = QcalTransformResultAtPosition;
  table.relativeOrigin = QcalRelativeOrigin;
  table.setCoordinateSystem = QcalSetCoordinateSystem;
  table.getCoordinateSystem = QcalGetCoordinateSystem;
  table.fixture = QcalFixtureDouble;

  table.createDescriptor = CreateDescriptor;
  table.freeDescriptor = FreeDescriptor;
  table.copyDescriptor = CopyImageCalibrationDescriptor;
  table.copyDescriptorWithOffset = CopyDescriptorWithOffset;
  table.isDefaultDescriptor = IsDefaultDescriptor;
  table.descriptorsEqual = DescriptorsEqual;
  table.getContextId = GetDescriptorContextId;
  table.getImageOffsets = GetDescriptorImageOffsets;
  table.getConstantPixelSize = GetDescriptorConstantPixelSize;
  table.getPixelScale = GetDescriptorPixelScale;
  table.getOffsets = GetDescriptorOffsets;
  table.setContextId = SetDescriptorContextId;
  table.setImageOffsets = SetDescriptorImageOffsets;
  table.resetDescriptor = ResetDescriptor;
  table.writeRecord = WriteDescriptorToBuffer;
  table.readRecord = ReadDescriptorFromRecord;
  table.deriveDescriptor = DeriveDescriptor;
  table.setToDefaultUniform = SetDescriptorToDefaultUniform;
  table.getRecordSize = GetDescriptorRecordSizeAtVersion;
  table.setRecordContextId = SetRecordContextId;
  table.writeDefaultRecord = WriteDefaultDescriptorRecord;
  table.isSoundCalibration = IsSoundDescriptorCalibration;
  core::RegisterCalibrationModule(&table);
}

// Initialized before any constructor runs, so a question asked early in loading gets false, and no
// later initialization can undo the true set below.
constinit bool registrationFlag = false;

const struct Registration {
  Registration() {
    RegisterCalibrationServices();
    // Set last, after the table has been handed over.
    registrationFlag = true;
  }
  ~Registration() { core::RegisterCalibrationModule(nullptr); }
} registration;

}  // namespace

bool IsModuleRegistered() { return registrationFlag; }

}  // namespace qvl::cal
