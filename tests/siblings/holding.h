// What the stand-in modules share: how they get their IDs, and how they answer.
#pragma once

#include <cstring>
#include <memory>

#include "platform/core/errors.h"
#include "platform/core/objects.h"
#include "siblings/stand_ins.h"

namespace qvl::test {

// Selectors that several modules have in common.
constexpr int64_t kGeneralResults = 0x20000000;
constexpr int64_t kWholeContext = 0x8000000;
constexpr int64_t kModelCount = 0x800000012E;
constexpr int64_t kUnitsOfCalibration = 0x515;

template <class T>
QVL_ID Hold(core::ObjectType type, T contents) {
  return core::AdoptObject(type, std::make_unique<T>(std::move(contents)));
}

inline bool Require(bool understood) {
  if (!understood)
    core::ReportError(nullptr, core::ErrorCode::InvalidParameter, u"The sibling module refuses the call.");
  return understood;
}

// Null after a report.
template <class T>
T* Held(QVL_ID id, core::ObjectType type) {
  T* const contents = core::FindObject<T>(id, type);
  Require(contents != nullptr);
  return contents;
}

template <class T>
void Answer(void* destination, T value) {
  std::memcpy(destination, &value, sizeof value);
}

// The selectors of a location's three values.
struct Selectors {
  int64_t x, y, angle;
};

constexpr Selectors kResultSelectors = {0x3400, 0x4400, 0x800};

inline double Select(const Location& location, int64_t selector, Selectors selectors = kResultSelectors) {
  Require(selector == selectors.x || selector == selectors.y || selector == selectors.angle);
  return selector == selectors.x ? location.x : selector == selectors.y ? location.y : location.angle;
}

// Answers for the models of a context.
inline void InquireModels(const std::vector<Location>* models, int64_t index, int64_t selector,
                          Selectors selectors, void* value) {
  if (models != nullptr && index == kWholeContext && Require(selector == kModelCount))
    Answer<int64_t>(value, std::ssize(*models));
  else if (models != nullptr)
    Answer(value, Select(models->at(index), selector, selectors));
}

}  // namespace qvl::test
