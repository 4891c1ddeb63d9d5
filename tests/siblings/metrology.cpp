#include "siblings/holding.h"

namespace qvl::test {
namespace {

constexpr core::ObjectType kResultType{0x22000002};

constexpr int64_t kGlobalFrame = 0x11000000;
constexpr int64_t kLabelByIndex = 0x2000000;
constexpr int64_t kFeatureCount = 0x80000003EA;
constexpr int64_t kFeatureType = 0x8000000387;
constexpr int64_t kFeatureStatus = 0x8000008002;
constexpr int64_t kFrame = 0x83;
constexpr int64_t kPassed = 2;

struct Result {
  const MetrologyFeature& Feature(int64_t label) const {
    return label == kGlobalFrame ? globalFrame : features.at(label - kLabelByIndex);
  }

  MetrologyFeature globalFrame;
  std::vector<MetrologyFeature> features;
};

}  // namespace

QVL_ID CreateMetrologyResult(Location globalFrame, const std::vector<MetrologyFeature>& features) {
  return Hold(kResultType, Result{{globalFrame}, features});
}

extern "C" {

QVL_API void QmetGetResult(QVL_ID id, int64_t label, int64_t resultType, void* value) {
  const auto* const result = Held<Result>(id, kResultType);
  if (result == nullptr)
    return;
  if (resultType == kFeatureType)
    Answer<int64_t>(value, result->Feature(label).isFrame ? kFrame : 0);
  else if (resultType == kFeatureStatus)
    Answer<int64_t>(value, result->Feature(label).passed ? kPassed : 0);
  else if (Require(label == kGeneralResults && resultType == kFeatureCount))
    Answer<int64_t>(value, std::ssize(result->features));
}

QVL_API void QmetGetResultOutputUnits(QVL_ID id, int64_t label, int64_t resultType, int64_t units,
                                      int64_t referenceFrame, void* value) {
  const auto* const result = Held<Result>(id, kResultType);
  if (result != nullptr && Require(units == kUnitsOfCalibration && referenceFrame == Q_NULL))
    Answer(value, Select(result->Feature(label).location, resultType));
}

// The binding requires it, but nothing calls it.
QVL_API int64_t QmetInquire(QVL_ID, int64_t, int64_t, void*) {
  Require(false);
  return 0;
}

}  // extern "C"
}  // namespace qvl::test
