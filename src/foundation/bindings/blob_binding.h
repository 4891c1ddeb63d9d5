/*
 * Declares the table of blob module functions that callers reach through EnsureBlobBinding.
 * Loading takes the file name from ModuleName and then runs Bind, which fills the pointers.
 */
#pragma once

#include <string_view>

#include "foundation/bindings/sibling_module.h"
#include "platform/blob/qvlblob.h"

namespace qvl::cal {

class BlobBinding final : public SiblingModuleBinding {
 public:
  std::u16string_view ModuleName() const override { return u"qvlblob.dll"; }

  // decltype takes each signature from qvlblob.h, and the leading :: reaches the global function
  // that the field of the same name hides. QVL_BIND looks up the field's own name, so a field must
  // be spelled exactly like the export.
  decltype(::QblobAllocFeatureList)* QblobAllocFeatureList = nullptr;
  decltype(::QblobAllocResult)* QblobAllocResult = nullptr;
  decltype(::QblobCalculate)* QblobCalculate = nullptr;
  decltype(::QblobControlInt64)* QblobControlInt64 = nullptr;
  decltype(::QblobControlDouble)* QblobControlDouble = nullptr;
  decltype(::QblobDraw)* QblobDraw = nullptr;
  decltype(::QblobFill)* QblobFill = nullptr;
  decltype(::QblobFree)* QblobFree = nullptr;
  decltype(::QblobGetNumber)* QblobGetNumber = nullptr;
  decltype(::QblobGetResult)* QblobGetResult = nullptr;
  decltype(::QblobGetResultSingle)* QblobGetResultSingle = nullptr;
  decltype(::QblobGetRuns)* QblobGetRuns = nullptr;
  decltype(::QblobReconstruct)* QblobReconstruct = nullptr;
  decltype(::QblobSelect)* QblobSelect = nullptr;
  decltype(::QblobSelectFeature)* QblobSelectFeature = nullptr;

 private:
  void Bind() override;
};

// Null when the blob module cannot be bound.
const BlobBinding* EnsureBlobBinding();

}  // namespace qvl::cal
