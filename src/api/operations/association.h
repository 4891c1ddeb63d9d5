// Ways to give a context or an image a calibration that need no calibration points.
#pragma once

#include "api/context/context.h"

namespace qvl::cal {

// Links an image that came from a file, with its own coordinate systems, to a context. Reports why it cannot.
void RestoreAssociation(const CCalibrationContext& context, QVL_ID calibrationId, QVL_ID target);

// The context's mode must be the uniform one.
void CalibrateUniformTransform(CCalibrationContext& context, const PlanarSimilarity& similarity);

// Gives an image or a result a uniform calibration of its own.
void AttachUniformCalibration(QVL_ID target, const PlanarSimilarity& similarity);

}  // namespace qvl::cal
