// The table of entries that the core gets when the library is loaded, and gives up when the process ends.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

namespace qvl::cal {

bool IsModuleRegistered();

// The core's own ways into the exports. With forceRecord a call takes the record road in any case.
int64_t InquireForCore(QVL_ID id, int64_t inquireType, void* userVariable, bool forceRecord);
void FreeForCore(QVL_ID id, bool forceRecord);
void StreamForCore(void* memoryOrFileName, QVL_ID system, int64_t operation, int64_t streamType,
                   double version, int64_t controlFlag, QVL_ID* id, int64_t* size, bool forceRecord);

}  // namespace qvl::cal
