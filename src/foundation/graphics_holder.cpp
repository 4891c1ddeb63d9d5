#include "foundation/graphics_holder.h"

#include "platform/core/buffer_copy.h"
#include "platform/core/graphics/graphics_list.h"

namespace qvl::cal {

using graphics::Control;

CGraphicsContextHolder CGraphicsContextHolder::Create() {
  CGraphicsContextHolder created;
  created.holder_.AssignHeldId(graphics::CreateContext());
  return created;
}

bool CGraphicsContextHolder::SetGraphicsControl(Control control, double value) {
  if (holder_.notOwned()) {
    if (graphics::Inquire(id(), control) == value)
      return false;
    holder_.AssignHeldId(graphics::CopyContext(id()));
  }
  graphics::SetControl(id(), control, value);
  return true;
}

BufferAccessGuard::BufferAccessGuard(QVL_ID destination) : destination_(destination) {
  if (core::GetObjectType(destination) == core::ObjectType::GraphicsList && !graphics::IsGroup(destination))
    group_.AssignHeldId(graphics::CreateGroup());
}

void BufferAccessGuard::MarkBufferAccessDone() const {
  if (group_)
    graphics::AppendGroup(group_.heldId(), destination_);
}

graphics::CellSize FontCellSize(QVL_ID graphics) {
  const auto font = static_cast<int64_t>(graphics::Inquire(graphics, Control::Font));
  const graphics::CellSize cell = graphics::CellSizeOf(graphics::Font{font});
  return {cell.width * graphics::Inquire(graphics, Control::FontScaleX),
          cell.height * graphics::Inquire(graphics, Control::FontScaleY)};
}

void CopyGraphicsColor(QVL_ID source, QVL_ID destination, const core::ImageBufferInfo& buffer) {
  const auto copy = [&](Control control) {
    graphics::SetControl(destination, control, graphics::Inquire(source, control));
  };
  const auto lowByte = [&](Control control) {
    return static_cast<uint8_t>(core::Saturate<int32_t>(graphics::Inquire(source, control)));
  };

  if (buffer.bands == 1) {
    copy(Control::Color);
  } else if (buffer.bands == 3 && core::BitDepth(buffer.type) == core::BitDepth(core::SampleType::UInt8)) {
    graphics::SetColor(
        destination, core::PackColor(lowByte(Control::Red), lowByte(Control::Green), lowByte(Control::Blue)));
  } else {
    for (const Control band : {Control::Red, Control::Green, Control::Blue})
      copy(band);
  }
}

}  // namespace qvl::cal
