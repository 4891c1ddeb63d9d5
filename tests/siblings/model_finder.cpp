#include "siblings/holding.h"

namespace qvl::test {
namespace {

using Locations = std::vector<Location>;

constexpr core::ObjectType kContextType{0x20200001};
constexpr core::ObjectType kResultType{0x20200002};

constexpr Selectors kModelSelectors = {0x8F, 0x91, 0x92};
constexpr int64_t kOccurrenceCount = 0x80000003F1;

}  // namespace

QVL_ID CreateModelFinderResult(const Locations& occurrences) { return Hold(kResultType, occurrences); }
QVL_ID CreateModelFinderContext(const Locations& models) { return Hold(kContextType, models); }

extern "C" {

QVL_API void QmodGetResult(QVL_ID id, int64_t index, int64_t resultType, void* value) {
  const auto* const occurrences = Held<Locations>(id, kResultType);
  if (occurrences != nullptr && Require(index == kGeneralResults && resultType == kOccurrenceCount))
    Answer<int64_t>(value, std::ssize(*occurrences));
}

QVL_API void QmodGetResultOutputUnits(QVL_ID id, int64_t index, int64_t resultType, int64_t units,
                                      void* value) {
  const auto* const occurrences = Held<Locations>(id, kResultType);
  if (occurrences != nullptr && Require(units == kUnitsOfCalibration))
    Answer(value, Select(occurrences->at(index), resultType));
}

QVL_API int64_t QmodInquire(QVL_ID id, int64_t index, int64_t inquireType, void* value) {
  InquireModels(Held<Locations>(id, kContextType), index, inquireType, kModelSelectors, value);
  return 0;
}

}  // extern "C"
}  // namespace qvl::test
