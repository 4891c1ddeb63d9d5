/*
 * Resolves the functions that read results from the pattern matching, model finder and metrology
 * modules. Each module is bound on its own, so one may be missing while the others work.
 */
#include "foundation/bindings/location_bindings.h"

namespace qvl::cal {

void PatternMatchingBinding::Bind() {
  QVL_BIND(QpatGetNumber);
  QVL_BIND(QpatGetResult);
  QVL_BIND(QpatGetResultOutputUnits);
  QVL_BIND(QpatInquire);
  // Resolve leaves complete_ alone, so a module without this export still binds and the pointer
  // stays null.
  Resolve(QpatInquireNew, "QpatInquireNew");
}

void ModelFinderBinding::Bind() {
  QVL_BIND(QmodGetResult);
  QVL_BIND(QmodGetResultOutputUnits);
  QVL_BIND(QmodInquire);
}

void MetrologyBinding::Bind() {
  QVL_BIND(QmetGetResult);
  QVL_BIND(QmetGetResultOutputUnits);
  QVL_BIND(QmetInquire);
}

const PatternMatchingBinding* EnsurePatternMatchingBinding() {
  return processBinding<PatternMatchingBinding>.Ensure();
}

const ModelFinderBinding* EnsureModelFinderBinding() { return processBinding<ModelFinderBinding>.Ensure(); }
const MetrologyBinding* EnsureMetrologyBinding() { return processBinding<MetrologyBinding>.Ensure(); }

}  // namespace qvl::cal
