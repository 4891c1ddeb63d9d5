// A calibration context as the items of an exchange stream. docs/file-formats.md lists them.
#pragma once

#include <cstdint>
#include <optional>

#include "api/context/context.h"
#include "persist/stream/exchange_stream.h"

namespace qvl::cal {

StreamFormat ContextStreamFormat(double version = Q_DEFAULT);

// Writes or sizes the context, which stays as it is. Returns the size of the finished stream; when anything
// could not be written, the stream has failed.
std::optional<int64_t> WriteContextStream(CCalibrationContext& context, CExchangeStream& stream);

// Rebuilds the context, whose model may be missing, and returns the size of the stream. The context keeps
// its ID and its owner. A failure leaves it half rebuilt: see LoadContextStream.
std::optional<int64_t> ReadContextStream(CCalibrationContext& context, CExchangeStream& stream);

// The same, but a context that is in use stays as it is unless the stream has proved to be good.
std::optional<int64_t> LoadContextStream(CCalibrationContext& context, CExchangeStream& stream);

// Empty unless it is a context's stream and names a mode.
std::optional<CalibrationMode> ReadStoredMode(CExchangeStream& stream);

// Gives the context an uncalibrated model, and discards everything that came from the earlier calibration.
// The settings and the name stay.
void DiscardCalibration(CCalibrationContext& context, CalibrationMode mode);

}  // namespace qvl::cal
