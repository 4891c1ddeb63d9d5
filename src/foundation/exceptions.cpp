/*
 * Gathers the statically stored error objects into one table of pointers.
 */
#include "foundation/exceptions.h"

namespace qvl::cal {

using namespace xGeneric;

// constinit has the table built at compile time, so it is ready before any dynamic initialiser
// runs. The size must follow the entries: a 23rd entry without raising 22 does not compile, while
// too few would leave null pointers at the end.
constinit const std::array<const CReportableException*, 22> StaticErrorObjects = {
    &kStatic<CNoMemory>,
    &kStatic<CInvalidContextType>,
    &kStatic<CInvalidResultType>,
    &kStatic<CInvalidIndex>,
    &kStatic<CInvalidControlFlag>,
    &kStatic<CInvalidNullResultPtr>,
    &kStatic<CInvalidOperation>,
    &kStatic<CInvalidIdPointer>,
    &kStatic<CInvalidStreamType>,
    &kStatic<CInvalidStreamPointer>,
    &kStatic<CVersionMustBeDefault>,
    &kStatic<CInvalidStreamVersion>,
    &kStatic<COpNotSupportedOnSystem>,
    &kStatic<CUnableToSaveObjectType>,
    &kStatic<CUnableToLoadObjectType>,
    &kStatic<CFileErrorOrInvalidStream>,
    &kStatic<CInvalidStream>,
    &kStatic<CWrongStreamType>,
    &kStatic<CCorruptStream>,
    &kStatic<CLoadDifferentObjectType>,
    &kStatic<CInvalidControlOnInternalObject>,
    &kStatic<CUnexpectedError>,
};

}  // namespace qvl::cal
