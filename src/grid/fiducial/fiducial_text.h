// The text of a fiducial, which docs/grids.md describes.
#pragma once

#include <cstdint>

#include "api/context/grid_fiducial_content.h"

namespace qvl::cal::grid {

enum class FiducialStatus : int32_t {
  Read = 0,
  TooFewDigits = 1,
  UnknownVersion = 2,
  InvalidHeader = 3,
  TooShortForHeader = 4,
  NotFound = 5,
};

// Sets the content's unit, spacings and offsets from its text, and changes nothing when that is not valid.
FiducialStatus ParseGridFiducialText(GridFiducialContent& content);

// Reports any status but Read to the core.
void ReportGridFiducialError(FiducialStatus status);

}  // namespace qvl::cal::grid
