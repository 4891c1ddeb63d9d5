#pragma once

#include <optional>
#include <string>

#include "platform/code/qvlcode.h"
#include "platform/core/buffer.h"

namespace qvl::code {

// As the items of the same names in qvlcode.h.
struct Symbol {
  std::string text;
  Mirroring mirroring = Mirroring::Unmirrored;
  double centreX = 0;
  double centreY = 0;
  double angle = 0;
};

std::optional<Symbol> ReadDataMatrix(const core::ImageBufferInfo& image, Foreground foreground);

}  // namespace qvl::code
