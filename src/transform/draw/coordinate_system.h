// Draws a coordinate system over an image: dots at the minor units, crosses at the major ones, labelled axes,
// and a legend.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/graphics/graphics_list.h"
#include "transform/draw/draw.h"

namespace qvl::cal {

enum class AxesMode { None, Full, Short };

struct CoordinateSystemElements {
  bool dots = false;
  bool crosses = false;
  AxesMode axes = AxesMode::None;
  bool legend = false;
  bool placeCrossing = false;
};

// Nothing after a report.
std::optional<CoordinateSystemElements> DecodeCoordinateSystemFlags(int64_t combinationFlags);

// Draws the source's system, or else the image's, as the image's calibration sees it, or else the source's.
// With neither calibrated, a deferred drawing is left out without an error.
void DrawCoordinateSystem(QVL_ID graphicsId, QVL_ID image, const DrawRequest& request,
                          graphics::Timing timing);

}  // namespace qvl::cal
