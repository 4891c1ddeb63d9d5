// Which part of the world a corrected image shows.
#pragma once

#include "numeric/planar_transform.h"
#include "transform/image/image_correction.h"

namespace qvl::cal {

// Gives the corrected descriptor the offset, pixel size and angle of the correction's mode. Returns false,
// after a report, when the source shows nothing of the plane or the geometry is not finite.
bool ComputeCorrectedGeometry(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected);

PlanarSimilarity GeometryOf(const ImageCalibrationDescriptor& descriptor);

}  // namespace qvl::cal
