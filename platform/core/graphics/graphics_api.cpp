// The QvlGraphics functions of qvl.h.

#include "platform/core/errors.h"
#include "platform/core/graphics/graphics_list.h"
#include "platform/core/graphics/settings.h"

using qvl::core::RunPublicCall;
using namespace qvl::graphics;

QVL_ID QvlGraphicsCreate(int red, int green, int blue) {
  const Color color = {{static_cast<double>(red), static_cast<double>(green), static_cast<double>(blue)}};
  // Only the colour is given here; the other settings keep their defaults.
  return RunPublicCall([&] { return CreateContext({.color = color}); });
}

void QvlGraphicsControl(QVL_ID graphics, int64_t setting, double value) {
  // Control has a fixed underlying type, so any int64_t converts to it without undefined
  // behaviour, and a number that names no control reaches SetControl unchanged.
  RunPublicCall([&] { SetControl(graphics, Control{setting}, value); });
}

double QvlGraphicsInquire(QVL_ID graphics, int64_t setting) {
  return RunPublicCall([&] { return Inquire(graphics, Control{setting}); });
}

QVL_ID QvlGraphicsListCreate() { return RunPublicCall(CreateList); }

void QvlGraphicsListRender(QVL_ID list, QVL_ID image) {
  RunPublicCall([&] { RenderList(list, image); });
}
