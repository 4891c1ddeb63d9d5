// Correction through the context's cached maps, for a source whose pixel size varies.
#pragma once

#include "transform/image/image_correction.h"

namespace qvl::cal {

// Completes the corrected descriptor's geometry, has the model fill the maps unless they are still right, and
// writes the destination. Returns false after a report. Corrections on one context run one at a time.
bool CorrectImageThroughWarpMaps(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected);

}  // namespace qvl::cal
