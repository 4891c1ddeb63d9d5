// The test that a calibration must pass before a reader takes it.
#pragma once

#include "api/context/context.h"

namespace qvl::cal {

// Pixels on a side of the image whose pixels stand in for points that a calibration lacks or does not rest
// on: larger than any camera's, so that every pixel of a real image lies inside it.
inline constexpr double kProbeImageSide = 65536;

// Whether the calibrated context, through the descriptor, converts to finite values both ways: the pixel
// points of all its records to the world, their world points to pixels, and the world points that the pixels
// showed back to pixels. Where the last record has no points, or the conversion rests on none (a constant
// pixel size), a lattice of pixels across an image of kProbeImageSide on a side is converted too, its corners
// among them, where a planar transform is largest. A point that the model refuses (kUnconvertible) holds no
// value and passes. A number that was damaged can be finite and still send every conversion to infinity,
// which is what this catches. An uncalibrated context converts nothing, and passes.
bool ConvertsToFiniteValues(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor);

}  // namespace qvl::cal
