// The size of a pixel in the world, measured by converting points. Defined in transform/points/.
#pragma once

#include <cstdint>
#include <optional>

#include "api/context/context.h"

namespace qvl::cal {

// Returns pixels per world unit along x and y: the mean over `strips` segments that cross the region each
// way. The options are those of a transform type. Both are kNotSet when either cannot be measured.
Point2d EstimatePixelSizeOverRegion(const CCalibrationContext& context,
                                    const ImageCalibrationDescriptor& descriptor, const PixelExtent& region,
                                    int64_t strips, int64_t options);

// Sets a calibrated context's pixelsPerUnit from the middle third of its latest record's points.
void UpdateContextPixelSize(CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor);

// The mean world length of one of the context's pixels, if it has been measured.
std::optional<double> GetPixelLength(const CCalibrationContext& context);

}  // namespace qvl::cal
