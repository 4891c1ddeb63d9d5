// What drawing code needs in order to leave its caller's graphics context and graphics list in order.
#pragma once

#include <type_traits>

#include "foundation/id_holder.h"
#include "platform/core/graphics/graphics.h"

namespace qvl::cal {

// A graphics context whose settings may be changed: the first change makes a private copy of the caller's.
class CGraphicsContextHolder {
 public:
  explicit CGraphicsContextHolder(QVL_ID graphics = Q_DEFAULT)
      : holder_(graphics == Q_DEFAULT ? graphics::kDefaultContext : graphics, Ownership::NotOwned) {}

  // Owns a new context with the default settings.
  static CGraphicsContextHolder Create();

  QVL_ID id() const { return holder_.heldId(); }

  // False when the caller's context has that value already, and so is not copied.
  bool SetGraphicsControl(graphics::Control control, double value);

  template <class Choice>
  requires std::is_enum_v<Choice>
  bool SetGraphicsControl(graphics::Control control, Choice choice) {
    return SetGraphicsControl(control, static_cast<double>(choice));
  }

 private:
  IdHolder holder_;
};

// Makes a drawing into a graphics list all or nothing: its parts go to a temporary group, which joins the
// list only when the access has been marked done. An image, or a list that is such a group, is drawn into
// directly.
class BufferAccessGuard {
 public:
  explicit BufferAccessGuard(QVL_ID destination);
  BufferAccessGuard(const BufferAccessGuard&) = delete;
  BufferAccessGuard& operator=(const BufferAccessGuard&) = delete;

  // Where to draw.
  QVL_ID target() const { return group_ ? group_.heldId() : destination_; }

  void MarkBufferAccessDone() const;

 private:
  QVL_ID destination_;
  IdHolder group_;
};

// The pixels that one character takes, with the context's font scales.
graphics::CellSize FontCellSize(QVL_ID graphics);
inline double GetTextLineHeight(QVL_ID graphics) { return FontCellSize(graphics).height; }

// Gives the destination context the source's colour, in the form that suits the buffer to be drawn into.
void CopyGraphicsColor(QVL_ID source, QVL_ID destination, const core::ImageBufferInfo& buffer);

}  // namespace qvl::cal
