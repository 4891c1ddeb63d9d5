// Within the core: text in a stroke font.
#pragma once

#include <string_view>

#include "platform/core/graphics/canvas.h"

namespace qvl::graphics {

// `anchor` is in the image's pixels. The background is black, or white behind black text.
void PaintText(const core::ImageBufferInfo& image, const Settings& settings, Position anchor,
               std::u16string_view text);

}  // namespace qvl::graphics
