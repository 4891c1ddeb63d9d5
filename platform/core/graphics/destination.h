// Within the core: where a drawing goes.
#pragma once

#include <functional>

#include "platform/core/buffer.h"

namespace qvl::graphics {

using Drawing = std::function<void(const core::ImageBufferInfo& image)>;

// Runs the drawing on an image, or records it in a list. Any other destination is reported.
void Submit(QVL_ID destination, Drawing drawing);

}  // namespace qvl::graphics
