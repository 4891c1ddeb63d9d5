// The items of an exchange stream that hold an image or its calibration, by the rules of stream_items.h.
#pragma once

#include <qvl/qvl.h>

#include "persist/stream/exchange_stream.h"

namespace qvl::cal {

// The shape and the samples of a buffer, or Q_NULL. Reading makes a new buffer, which the caller frees.
bool StreamImageBuffer(CExchangeStream& stream, QVL_ID& buffer, StreamTag tag,
                       StreamDirection direction = StreamDirection::OwnMode);

// The image's descriptor. The ID that was stored in it means nothing to a reader, so the descriptor is made
// to name `calibration` if `useCalibration` is set, and otherwise what the image has named so far.
bool StreamImageCalibration(CExchangeStream& stream, QVL_ID image, StreamTag tag, bool useCalibration = false,
                            QVL_ID calibration = Q_NULL);

}  // namespace qvl::cal
