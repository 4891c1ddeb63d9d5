/*
 * Gives the calibration module's functions as pointers that are filled when qvlcal.dll is loaded
 * by name. The signatures come from the header qvl/qvlcal.h, so a changed declaration there
 * changes the pointer type at the next build.
 */
#pragma once

#include <qvl/qvlcal.h>

#include "foundation/bindings/sibling_module.h"

namespace qvl::cal {

// This module as its siblings bind it. Nothing in the module itself needs that.
struct CalibrationBinding final : SiblingModuleBinding {
  // Null until Bind has run. A further function needs both a field here and a QVL_BIND line in
  // Bind, or its pointer stays null.
  decltype(::QcalAlloc)* QcalAlloc = nullptr;
  decltype(::QcalFree)* QcalFree = nullptr;
  decltype(::QcalAssociate)* QcalAssociate = nullptr;
  decltype(::QcalList)* QcalList = nullptr;
  decltype(::QcalRelativeOrigin)* QcalRelativeOrigin = nullptr;
  decltype(::QcalTransformResult)* QcalTransformResult = nullptr;
  decltype(::QcalTransformResultInRegion)* QcalTransformResultInRegion = nullptr;
  decltype(::QcalControlInt64)* QcalControlInt64 = nullptr;
  decltype(::QcalControlDouble)* QcalControlDouble = nullptr;
  decltype(::QcalInquire)* QcalInquire = nullptr;
  decltype(::QcalGetCoordinateSystem)* QcalGetCoordinateSystem = nullptr;
  decltype(::QcalSetCoordinateSystem)* QcalSetCoordinateSystem = nullptr;
  decltype(::QcalTransformCoordinate)* QcalTransformCoordinate = nullptr;
  decltype(::QcalTransformCoordinateList)* QcalTransformCoordinateList = nullptr;
  decltype(::QcalTransformCoordinate3dList)* QcalTransformCoordinate3dList = nullptr;

  std::u16string_view ModuleName() const override { return u"qvlcal.dll"; }
  void Bind() override;
};

}  // namespace qvl::cal
