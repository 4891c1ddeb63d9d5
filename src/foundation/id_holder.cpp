#include "foundation/id_holder.h"

#include "platform/core/buffer_copy.h"

namespace qvl::cal {

void ProcessThroughColourCopy(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                              const core::ImageBufferInfo& mask) {
  const auto copy =
      CBufferIdHolder::Allocate(destination.width, destination.height, destination.type, destination.bands);
  if (!copy)
    return;
  core::CopyBuffer(source, *copy);
  core::CopyWhere(*copy, destination, mask);
}

}  // namespace qvl::cal
