/*
 * Makes the edge finder in qvledge.dll callable through pointers that are resolved when the module
 * is loaded.
 */
#pragma once

#include <string_view>

#include "foundation/bindings/sibling_module.h"
#include "platform/edge/qvledge.h"

namespace qvl::cal {

class EdgeFinderBinding final : public SiblingModuleBinding {
 public:
  std::u16string_view ModuleName() const override { return u"qvledge.dll"; }

  // A binding from EnsureEdgeFinderBinding has none of these null, since Bind requires each of
  // them, so callers need to test only the binding itself.
  decltype(::QedgeAlloc)* QedgeAlloc = nullptr;
  decltype(::QedgeAllocResult)* QedgeAllocResult = nullptr;
  decltype(::QedgeCalculate)* QedgeCalculate = nullptr;
  decltype(::QedgeControlInt64)* QedgeControlInt64 = nullptr;
  decltype(::QedgeControlDouble)* QedgeControlDouble = nullptr;
  decltype(::QedgeFree)* QedgeFree = nullptr;
  decltype(::QedgeGetResult)* QedgeGetResult = nullptr;
  decltype(::QedgeMask)* QedgeMask = nullptr;
  decltype(::QedgeSelect)* QedgeSelect = nullptr;

 private:
  void Bind() override;
};

// Null when the edge finder cannot be bound.
const EdgeFinderBinding* EnsureEdgeFinderBinding();

}  // namespace qvl::cal
