/*
 * Describes qvlcode.dll as a set of function pointers, typed after qvlcode.h and filled on
 * loading.
 */
#pragma once

#include <string_view>

#include "foundation/bindings/sibling_module.h"
#include "platform/code/qvlcode.h"

namespace qvl::cal {

class CodeReaderBinding final : public SiblingModuleBinding {
 public:
  std::u16string_view ModuleName() const override { return u"qvlcode.dll"; }

  decltype(::QcodeAlloc)* QcodeAlloc = nullptr;
  decltype(::QcodeAllocResult)* QcodeAllocResult = nullptr;
  decltype(::QcodeModel)* QcodeModel = nullptr;
  decltype(::QcodeFree)* QcodeFree = nullptr;
  decltype(::QcodeControlDouble)* QcodeControlDouble = nullptr;
  decltype(::QcodeGetResult)* QcodeGetResult = nullptr;
  decltype(::QcodeRead)* QcodeRead = nullptr;

 private:
  // Reached through LoadSiblingModule, which loads the module first; before that QVL_BIND has
  // nothing to search.
  void Bind() override;
};

// Null when the code reader cannot be bound.
const CodeReaderBinding* EnsureCodeReaderBinding();

}  // namespace qvl::cal
