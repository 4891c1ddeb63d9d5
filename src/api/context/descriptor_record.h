// The flat record of a descriptor: the bytes in which it reaches the core and image files. There are four
// layouts (docs/file-formats.md), chosen by a version on writing and by the first 8 bytes on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "api/context/descriptor.h"

namespace qvl::cal {

// The size of the latest layout, which is also the largest.
constexpr int64_t GetCurrentRecordSize() { return 632; }

// A version of Q_DEFAULT means the current one.
int64_t GetDescriptorRecordSize(double version);

// False, with nothing written, when the record does not fit.
bool WriteDescriptorRecord(const ImageCalibrationDescriptor& descriptor, std::span<std::byte> record,
                           double version);

// False, with the descriptor unchanged, when the bytes are too few for their layout or hold a pose or a
// planar transform that is not finite, or a rotation matrix that is not orthonormal. The stored context ID
// and stamp are taken as they are: those from a file mean nothing here.
bool ReadDescriptorRecord(ImageCalibrationDescriptor& descriptor, std::span<const std::byte> record);

// The size of the record that the bytes begin with, by its layout.
int64_t GetStoredRecordSize(std::span<const std::byte> record);

// Makes a record name another context, with a new stamp from it. False when the record is too short.
bool SetRecordContextId(std::span<std::byte> record, QVL_ID contextId);

}  // namespace qvl::cal
