/*
 * Keeps drawings as stored functions and replays them into images. Submit is where a drawing meets
 * its destination: a list stores it, an image runs it at once. RenderList later runs the stored
 * drawings in the order they were added, and AppendGroup passes a group's drawings through Submit
 * again.
 */
#include "platform/core/graphics/graphics_list.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/graphics/destination.h"
#include "platform/core/graphics/settings.h"

namespace qvl::graphics {
namespace {

using core::ObjectType;

struct GraphicsList {
  std::vector<Drawing> drawings;
  // Read only by IsGroup; recording and rendering treat a group like any other list.
  bool isGroup = false;
};

GraphicsList* FindList(QVL_ID id) { return core::FindObject<GraphicsList>(id, ObjectType::GraphicsList); }

const core::ImageBufferInfo* FindImage(QVL_ID id) {
  return core::GetObjectType(id) == ObjectType::Image ? core::FindBuffer(id) : nullptr;
}

QVL_ID Adopt(GraphicsList list) {
  return core::AdoptObject(ObjectType::GraphicsList, std::make_unique<GraphicsList>(std::move(list)));
}

}  // namespace

QVL_ID CreateList() { return Adopt({}); }
QVL_ID CreateGroup() { return Adopt({.isGroup = true}); }

bool IsGroup(QVL_ID list) {
  const GraphicsList* const found = FindList(list);
  return found != nullptr && found->isGroup;
}

void AppendGroup(QVL_ID group, QVL_ID list) {
  if (GraphicsList* const source = FindList(group)) {
    // The group is emptied before the first Submit, so the loop walks a vector that no Submit can
    // grow, even when both IDs name the same list.
    for (Drawing& drawing : std::exchange(source->drawings, {}))
      Submit(list, std::move(drawing));
  }
}

void RenderList(QVL_ID list, QVL_ID image) {
  const GraphicsList* const source = FindList(list);
  const core::ImageBufferInfo* const target = FindImage(image);
  if (source == nullptr || target == nullptr) {
    core::ReportError(nullptr, core::ErrorCode::InvalidParameter,
                      u"Rendering needs a graphics list and an image.");
    return;
  }
  // The drawings are called in place and not moved out, so the list can be rendered again.
  for (const Drawing& drawing : source->drawings)
    drawing(*target);
}

void Submit(QVL_ID destination, Drawing drawing) {
  if (GraphicsList* const list = FindList(destination))
    list->drawings.push_back(std::move(drawing));
  else if (const core::ImageBufferInfo* const image = FindImage(destination))
    drawing(*image);
  else
    core::ReportError(nullptr, core::ErrorCode::InvalidParameter,
                      u"The destination must be an image or a graphics list.");
}

void DrawWithCallback(QVL_ID graphics, QVL_ID destination, DrawingCallback callback) {
  const std::optional settings = SettingsOf(graphics);
  if (!settings)
    return;
  if (FindImage(destination) != nullptr) {
    callback(graphics, destination, Timing::Immediate);
    return;
  }
  // The settings are copied now, so later changes to the context do not reach the recorded
  // drawing. Each rendering gives the callback a fresh context, which the destructor frees even if
  // the callback throws.
  Submit(destination, [recorded = *settings, run = std::move(callback)](const core::ImageBufferInfo& image) {
    struct TemporaryContext {
      ~TemporaryContext() { core::FreeObject(id); }
      QVL_ID id;
    } const context{CreateContext(recorded)};
    run(context.id, image.id, Timing::Deferred);
  });
}

}  // namespace qvl::graphics
