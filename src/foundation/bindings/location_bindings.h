// The modules that find the objects to fixture on. docs/sibling-modules.md describes their functions.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

#include "foundation/bindings/sibling_module.h"

namespace qvl::cal {

// Unlike the bindings typed by decltype, these signatures are written out by hand. The symbol is
// cast to the field's type unchecked, so a wrong parameter here still compiles and goes wrong only
// in the call.
struct PatternMatchingBinding final : SiblingModuleBinding {
  int64_t (*QpatGetNumber)(QVL_ID result, int64_t* count) = nullptr;
  // Takes no index, unlike QmodGetResult. The values pointer is untyped, so the caller must supply
  // storage that fits the resultType.
  void (*QpatGetResult)(QVL_ID result, int64_t resultType, void* values) = nullptr;
  void (*QpatGetResultOutputUnits)(QVL_ID result, int64_t resultType, int64_t units, void* values) = nullptr;
  int64_t (*QpatInquire)(QVL_ID object, int64_t inquireType, void* value) = nullptr;
  // Test this for null before calling it; the other pointers are set in any binding that Ensure
  // returns.
  int64_t (*QpatInquireNew)(QVL_ID context, int64_t index, int64_t inquireType,
                            void* value) = nullptr;  // optional

  std::u16string_view ModuleName() const override { return u"qvlpat.dll"; }
  void Bind() override;
};

// Its result and inquiry functions all take an index after the object, and all of them are
// required.
struct ModelFinderBinding final : SiblingModuleBinding {
  void (*QmodGetResult)(QVL_ID result, int64_t index, int64_t resultType, void* value) = nullptr;
  void (*QmodGetResultOutputUnits)(QVL_ID result, int64_t index, int64_t resultType, int64_t units,
                                   void* value) = nullptr;
  int64_t (*QmodInquire)(QVL_ID context, int64_t index, int64_t inquireType, void* value) = nullptr;

  std::u16string_view ModuleName() const override { return u"qvlmod.dll"; }
  void Bind() override;
};

struct MetrologyBinding final : SiblingModuleBinding {
  void (*QmetGetResult)(QVL_ID result, int64_t label, int64_t resultType, void* value) = nullptr;
  // Has one parameter more than the output-units functions of the other two modules: the reference
  // frame, which goes between the units and the value pointer.
  void (*QmetGetResultOutputUnits)(QVL_ID result, int64_t label, int64_t resultType, int64_t units,
                                   int64_t referenceFrame, void* value) = nullptr;
  int64_t (*QmetInquire)(QVL_ID object, int64_t label, int64_t inquireType, void* value) = nullptr;

  std::u16string_view ModuleName() const override { return u"qvlmetrol.dll"; }
  void Bind() override;
};

// Null when the module cannot be bound.
const PatternMatchingBinding* EnsurePatternMatchingBinding();
const ModelFinderBinding* EnsureModelFinderBinding();
const MetrologyBinding* EnsureMetrologyBinding();

}  // namespace qvl::cal
