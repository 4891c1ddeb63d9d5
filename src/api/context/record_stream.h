// The items that coordinate systems and calibration-point records have in a context's stream.
#pragma once

#include <cstdint>

#include "api/context/coordinate_system_block.h"
#include "api/context/point_record.h"
#include "persist/stream/exchange_stream.h"

namespace qvl::cal {

// From version 9.0 each defined system is one item, from tagBase up. Older streams hold, from oldTagBase up,
// only the translations of the tool and the relative system and, if that base is 0, the latter's angle,
// reversed unless axisFlipped.
void SaveCoordinateSystems(const CoordinateSystemBlock& block, CExchangeStream& stream, StreamTag tagBase,
                           int32_t oldTagBase, bool axisFlipped);

// False when a stored pose is not finite, or its rotation matrix is not orthonormal. It is then left out,
// like one that is absent.
bool LoadCoordinateSystems(CoordinateSystemBlock& block, CExchangeStream& stream, StreamTag tagBase,
                           int32_t oldTagBase, bool axisFlipped);

// False when the stream had failed already.
bool SavePointRecord(const CalibrationPointRecord& record, CExchangeStream& stream, StreamTag tagBase);

enum class RecordRestoreStatus { Absent, Restored, Damaged };

// The record must be a new one, and is of no use unless it was Restored.
RecordRestoreStatus RestorePointRecord(CalibrationPointRecord& record, CExchangeStream& stream,
                                       StreamTag tagBase);

}  // namespace qvl::cal
