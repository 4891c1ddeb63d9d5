// Within the core: what a graphics context holds.
#pragma once

#include <array>
#include <optional>

#include "platform/core/graphics/graphics.h"

namespace qvl::graphics {

struct Color {
  // What a one-band image gets: the luminance of ITU-R BT.601.
  double Grey() const;

  std::array<double, 3> bands = {};  // red, green, blue
};

struct Settings {
  Color color = {{255, 255, 255}};
  Font font = Font::Small;
  double fontScaleX = 1;
  double fontScaleY = 1;
  Alignment horizontalAlignment = Alignment::Left;
  Alignment verticalAlignment = Alignment::Top;
  Units units = Units::Pixel;
  double zoomX = 1;
  double zoomY = 1;
  double offsetX = 0;
  double offsetY = 0;
};

// Nothing, after a report, when the ID names no graphics context.
std::optional<Settings> SettingsOf(QVL_ID graphics);

QVL_ID CreateContext(const Settings& settings);

}  // namespace qvl::graphics
