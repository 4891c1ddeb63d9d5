// A graphics list records drawings, and renders them into an image later, as often as asked. Like any other
// destination, it is drawn into by one thread at a time.
#pragma once

#include <qvl/qvl.h>

#include <functional>

namespace qvl::graphics {

QVL_API QVL_ID CreateList();
QVL_API void RenderList(QVL_ID list, QVL_ID image);

// A group is a list that collects the parts of one drawing, which then join another list together or not at
// all. Appending moves the group's drawings.
QVL_API QVL_ID CreateGroup();
QVL_API bool IsGroup(QVL_ID list);
QVL_API void AppendGroup(QVL_ID group, QVL_ID list);

enum class Timing { Immediate, Deferred };

// For a drawing that depends on the image it goes into. The callback runs at once for an image. A list keeps
// the callback and the context's present settings, and runs it whenever it is rendered: it must therefore own
// what it captures.
using DrawingCallback = std::function<void(QVL_ID graphics, QVL_ID image, Timing timing)>;
QVL_API void DrawWithCallback(QVL_ID graphics, QVL_ID destination, DrawingCallback callback);

}  // namespace qvl::graphics
