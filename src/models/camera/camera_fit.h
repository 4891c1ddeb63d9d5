#pragma once

#include <optional>

#include "api/context/camera_parameters.h"
#include "api/context/model_3d_settings.h"
#include "api/context/point_record.h"

namespace qvl::cal {

// Fits a camera to the points of a record. A full calibration finds the focal scale, the distortion and the
// pose; a displacement only the pose. On success these go into `parameters` and into the camera system of
// `systems`, as a pose in the frame of the world points; a failure changes neither.
//
// A displacement's pixels may be those of a region, whose origin lies at `imageOffset` in the image that the
// camera was calibrated with.
CalibrationStatus FitCameraModel(RunOperation operation, const Model3dSettings& settings,
                                 const CalibrationPointRecord& record, CameraParameterRecord& parameters,
                                 CoordinateSystemBlock& systems, Point2d imageOffset = {});

// Where the principal point is taken to be unless it is given. A record without an image has no such place.
std::optional<Point2d> ImageCentre(const CalibrationPointRecord& record);

// Notes what stands in for an aspect ratio or a principal point that was not given, or is later taken back.
void SetNominalValues(CameraParameterRecord& parameters, Point2d principalPoint);

}  // namespace qvl::cal
