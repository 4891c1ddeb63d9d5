// The two roads of a module's public function. On the direct road the module runs it at once, unchecked. On
// the record road it packs the call into a record; the core checks the IDs and hands the record to the
// function's Unpack twin, which checks the rest and runs it.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>
#include <span>

#include "platform/core/errors.h"
#include "platform/core/objects.h"

struct QvlCallRecord {};

namespace qvl::core {

// A parameter that names an object.
struct ObjectParameter {
  QVL_ID id = Q_NULL;
  bool (*accepts)(ObjectType) = nullptr;  // asked about a live object's type
  bool exempt = false;                    // the ID is a constant that this parameter takes, such as Q_NULL
};

struct Call : QvlCallRecord {
  const char16_t* functionName = nullptr;
  uint32_t functionCode = 0;
  QvlUnpackFunction unpack = nullptr;
  std::span<const ObjectParameter> objects;
  const void* arguments = nullptr;  // in a form that the function and its twin agree on
  void* result = nullptr;           // left as it is when the call is refused
  bool checking = false;            // set by the core
};

QVL_API bool ShouldCallDirectly(uint32_t functionCode);

// Runs the twin on this thread, unless checking is on and an ID is unknown, freed or of the wrong kind.
QVL_API void ExecuteCall(Call& call);

// Null is the direct road.
inline bool IsChecking(const Call* call) { return call != nullptr && call->checking; }

// Reports an ID that its parameter does not take.
QVL_API bool CheckObjectParameter(Call* call, const char16_t* functionName, const ObjectParameter& parameter);

}  // namespace qvl::core
