#include "api/exports/registration.h"

#include "api/context/descriptor_record.h"
#include "api/context/resolve.h"
#include "platform/core/calibration_service.h"

namespace qvl::cal {
namespace {

using core::Descriptor;

Descriptor* CreateDescriptor() { return new Descriptor; }
void FreeDescriptor(Descriptor* descriptor) { delete descriptor; }

void CopyImageCalibrationDescriptor(Descriptor& destination, const Descriptor& source) {
  destination = source;
}

void CopyDescriptorWithOffset(Descriptor& destination, const Descriptor& source, int64_t dx, int64_t dy) {
  destination = source;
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
  x = 1 / descriptor.scaleX;
  y = 1 / descriptor.scaleY;
}

void GetDescriptorOffsets(const Descriptor& descriptor, double& x, double& y) {
  x = descriptor.offsetX;
  y = descriptor.offsetY;
}

int64_t GetDescriptorRecordSizeAtVersion(const Descriptor&, double version, core::RecordContent) {
  return GetDescriptorRecordSize(version);
}

bool WriteDescriptorToBuffer(const Descriptor& descriptor, std::span<std::byte> buffer, double version,
                             core::RecordContent) {
  return WriteDescriptorRecord(descriptor, buffer, version);
}

bool ReadDescriptorFromRecord(Descriptor& descriptor, std::span<const std::byte> record,
                              core::UnnamedRecord unnamed) {
  if (!ReadDescriptorRecord(descriptor, record))
    return false;
  if (unnamed == core::UnnamedRecord::NamesDefaultUniform && descriptor.constantPixelSize &&
      descriptor.contextId == Q_NULL)
    SetDescriptorContextId(descriptor, Q_DEFAULT_UNIFORM_CALIBRATION);
  return true;
}

bool WriteDefaultDescriptorRecord(std::span<std::byte> buffer, double version) {
  Descriptor descriptor;
  ResetDescriptor(descriptor);
  return WriteDescriptorRecord(descriptor, buffer, version);
}

void RegisterCalibrationServices() {
  core::CalibrationServiceTable table{};
  table.associate = QcalAssociate;
  table.inquire = InquireForCore;
  table.free = FreeForCore;
  table.relativeOrigin = QcalRelativeOrigin;
  table.setCoordinateSystem = QcalSetCoordinateSystem;
  table.getCoordinateSystem = QcalGetCoordinateSystem;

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
  core::RegisterCalibrationModule(&table);
}

constinit bool registrationFlag = false;

const struct Registration {
  Registration() {
    RegisterCalibrationServices();
    registrationFlag = true;
  }
  ~Registration() { core::RegisterCalibrationModule(nullptr); }
} registration;

}  // namespace

bool IsModuleRegistered() { return registrationFlag; }

}  // namespace qvl::cal
