// The drawings that mark what a context or a fixturing offset holds. Each reports why it returns false.
#pragma once

#include "api/context/point_record.h"
#include "transform/draw/draw.h"

namespace qvl::cal {

// The record of the source's active table that the request's index names; null after a report.
const CalibrationPointRecord* SelectRecord(const DrawRequest& request);

// A record's pixel points, or its world points as the image's calibration (failing that, the source's) sees
// them.
bool DrawCalibrationPoints(QVL_ID graphicsId, QVL_ID image, const DrawRequest& request);

bool DrawValidRegion(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request);
bool DrawGridFiducial(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request);

// A line from the world's origin to a fixturing offset's position, and from there an arrow at its angle.
bool DrawPoseVector(QVL_ID graphicsId, QVL_ID destination, const DrawRequest& request);

}  // namespace qvl::cal
