/*
 * Implements the C interface on top of ReadDataMatrix. A context owns a list of models, and a
 * result holds the outcome of its latest reading. QcodeRead tries the models in the order they
 * were added and stops at the first symbol that fits. Handles are downcast unchecked, so a context
 * must come from QcodeAlloc and a result from QcodeAllocResult.
 */
#include "platform/code/qvlcode.h"

#include <cstring>
#include <initializer_list>
#include <list>
#include <optional>

#include "platform/code/data_matrix.h"

namespace qvl::code {

struct Model {
  Foreground foreground = Foreground::Dark;
  Mirroring mirroring = Mirroring::Unmirrored;
};

namespace {

struct Models final : Context {
  std::list<Model> list;  // whose addresses the caller keeps
};

struct Reading final : Result {
  Status status = Status::NotFound;
  Symbol symbol;
};

template <typename Choice>
void Choose(Choice& setting, double value, std::initializer_list<Choice> choices) {
  // The value must match exactly: 256.0 selects Dark, while 300 matches nothing and leaves the
  // setting as it was.
  for (const Choice choice : choices) {
    if (value == static_cast<double>(choice))
      setting = choice;
  }
}

template <typename T>
void Write(void* destination, T value) {
  // The type T fixes how many bytes are written, and memcpy asks no alignment of the destination.
  std::memcpy(destination, &value, sizeof value);
}

}  // namespace
}  // namespace qvl::code

using namespace qvl::code;

Context* QcodeAlloc() { return new Models; }

Result* QcodeAllocResult() { return new Reading; }

// The virtual destructor makes one function serve both kinds of object. Freeing a context also
// ends its models.
void QcodeFree(Object* object) { delete object; }

Model* QcodeModel(Context* context, CodeType type) {
  return type == CodeType::DataMatrix ? &static_cast<Models&>(*context).list.emplace_back() : nullptr;
}

void QcodeControlDouble(Model* model, Control control, double value) {
  switch (control) {
    case Control::Foreground:
      return Choose(model->foreground, value, {Foreground::Bright, Foreground::Dark, Foreground::Any});
    case Control::Mirroring:
      return Choose(model->mirroring, value, {Mirroring::Mirrored, Mirroring::Unmirrored, Mirroring::Any});
  }
}

void QcodeRead(const Context* context, const qvl::core::ImageBufferInfo* image, Result* result) {
  auto& reading = static_cast<Reading&>(*result);
  // Clears what an earlier reading left, so a failed one reports NotFound with an empty text.
  reading = {};
  for (const Model& model : static_cast<const Models&>(*context).list) {
    const std::optional<Symbol> symbol = ReadDataMatrix(*image, model.foreground);
    // The reader takes no mirroring, so a symbol of the wrong kind is dropped here and the next
    // model is tried.
    if (symbol && (model.mirroring == Mirroring::Any || model.mirroring == symbol->mirroring)) {
      reading.status = Status::Decoded;
      reading.symbol = *symbol;
      return;
    }
  }
}

void QcodeGetResult(const Result* result, Item item, void* value) {
  const auto& reading = static_cast<const Reading&>(*result);
  const Symbol& symbol = reading.symbol;
  switch (item) {
    case Item::Status: return Write(value, reading.status);
    // The text "AB" gives 3, and an empty text gives 1.
    case Item::TextSize: return Write<int64_t>(value, std::ssize(symbol.text) + 1);
    case Item::Text: std::memcpy(value, symbol.text.c_str(), symbol.text.size() + 1); return;
    case Item::Mirroring: return Write(value, symbol.mirroring);
    case Item::CentreX: return Write(value, symbol.centreX);
    case Item::CentreY: return Write(value, symbol.centreY);
    case Item::Angle: return Write(value, symbol.angle);
  }
}
