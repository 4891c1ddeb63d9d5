#include <cstdio>

#include "siblings/holding.h"

extern "C" {
QVL_API char QvlModuleVersion[64] = "10.20";
}

namespace qvl::test {
namespace {

constexpr core::ObjectType kModelType{0x20080001};
constexpr core::ObjectType kResultType{0x20080002};
constexpr core::ObjectType kContextType{0x20080004};

constexpr Selectors kModelSelectors = {6, 7, -1};
constexpr int64_t kSearchesAngles = 0x80;
constexpr int64_t kPixelUnits = 0x1000;

struct Result {
  std::vector<Location> occurrences;
  bool searchedAngles;
};

}  // namespace

QVL_ID CreatePatternResult(const std::vector<Location>& occurrences, bool searchedAngles) {
  return Hold(kResultType, Result{occurrences, searchedAngles});
}

QVL_ID CreatePatternModel(Location model) { return Hold(kModelType, model); }
QVL_ID CreatePatternContext(const std::vector<Location>& models) { return Hold(kContextType, models); }

void SetPatternMatchingVersion(const char* version) {
  std::snprintf(QvlModuleVersion, sizeof QvlModuleVersion, "%s", version);
}

extern "C" {

QVL_API int64_t QpatGetNumber(QVL_ID id, int64_t* count) {
  const auto* const result = Held<Result>(id, kResultType);
  const int64_t number = result != nullptr ? std::ssize(result->occurrences) : 0;
  if (count != nullptr)
    *count = number;
  return number;
}

QVL_API void QpatGetResult(QVL_ID id, int64_t resultType, void* values) {
  if (const auto* const result = Held<Result>(id, kResultType)) {
    auto* next = static_cast<double*>(values);
    for (const Location& occurrence : result->occurrences)
      *next++ = Select(occurrence, resultType);
  }
}

QVL_API void QpatGetResultOutputUnits(QVL_ID id, int64_t resultType, int64_t units, void* values) {
  if (Require(units == kPixelUnits))
    QpatGetResult(id, resultType, values);
}

QVL_API int64_t QpatInquire(QVL_ID id, int64_t inquireType, void* value) {
  if (inquireType == kSearchesAngles) {
    const auto* const result = Held<Result>(id, kResultType);
    return result != nullptr && result->searchedAngles ? Q_ENABLE : Q_DISABLE;
  }
  if (const auto* const model = Held<Location>(id, kModelType))
    Answer(value, Select(*model, inquireType, kModelSelectors));
  return 0;
}

#ifndef QVL_WITHOUT_INQUIRE_NEW
QVL_API int64_t QpatInquireNew(QVL_ID id, int64_t index, int64_t inquireType, void* value) {
  InquireModels(Held<std::vector<Location>>(id, kContextType), index, inquireType, kModelSelectors, value);
  return 0;
}
#endif

}  // extern "C"
}  // namespace qvl::test
