// The checks of QcalGrid that concern the grid itself. Each reports the first thing that is wrong.
#pragma once

#include "api/context/context.h"
#include "api/context/grid_description.h"
#include "platform/core/buffer.h"
#include "platform/core/errors.h"

namespace qvl::cal {

bool CheckGridImage(core::Call* call, const core::ImageBufferInfo& image);
bool CheckGridDescription(core::Call* call, const CCalibrationContext& context, const GridDescription& grid);

// Whether the detection controls go with each other and with the kind of grid.
bool CheckGridSettings(core::Call* call, const GridDetectionSettings& settings, GridType type);

// What a run cannot do without, even while checking is off.
bool CheckGridNumbers(core::Call* call, const GridDetectionSettings& settings, const GridDescription& grid);

}  // namespace qvl::cal
