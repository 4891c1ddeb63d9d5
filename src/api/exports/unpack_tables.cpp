// QcalUnpackInquire.

#include <array>

#include "api/exports/exported_functions.h"

namespace qvl::cal {
namespace {

// The number of slots, not of functions: 25 functions are listed below, so at least two slots stay
// null and a reader of the tables has to expect that.
constexpr int64_t kTableSize = 27;

struct UnpackTables {
  std::array<QvlUnpackFunction, kTableSize> twins{};
  std::array<const char16_t*, kTableSize> names{};
};

// Filled during compilation, so an index outside the tables stops the build instead of writing
// past their end. Two functions with the same index would not be noticed: the later one would
// replace the earlier.
constexpr UnpackTables kTables = [] {
  UnpackTables tables;
  for (const ExportedFunction& function : {kQcalAlloc,
                                           kQcalGrid,
                                           kQcalTransformImage,
                                           kQcalControl,
                                           kQcalFree,
                                           kQcalInquire,
                                           kQcalList,
                                           kQcalSave,
                                           kQcalRestore,
                                           kQcalRelativeOrigin,
                                           kQcalTransformCoordinate,
                                           kQcalTransformCoordinateList,
                                           kQcalTransformResult,
                                           kQcalTransformResultInRegion,
                                           kQcalStream,
                                           kQcalAssociate,
                                           kQcalGetCoordinateSystem,
                                           kQcalSetCoordinateSystem,
                                           kQcalDraw,
                                           kQcalTransformCoordinate3dList,
                                           kQcalInquireSingle,
                                           kQcalFixture,
                                           kQcalTransformResultAtPosition,
                                           kQcalUniform,
                                           kQcalWarp}) {
    // Only the low eight bits of the code select the slot; a code of 0x1203 would go to slot 3.
    // Both tables use this index, so a name and its function stay matched.
    const auto index = static_cast<uint8_t>(function.code);
    tables.twins[index] = function.unpack;
    tables.names[index] = function.name;
  }
  return tables;
}();

}  // namespace
}  // namespace qvl::cal

// A caller may pass null for anything it does not want. The returned pointers refer to static
// constants, so they remain valid and must not be freed.
void QcalUnpackInquire(const QvlUnpackFunction** twins, const QVL_WCHAR* const** names, int64_t* count) {
  using namespace qvl::cal;
  if (twins != nullptr)
    *twins = kTables.twins.data();
  if (names != nullptr)
    *names = kTables.names.data();
  if (count != nullptr)
    *count = kTableSize;
}
