/*
 * Looks up by name the calibration functions that CalibrationBinding offers.
 */
#include "foundation/bindings/calibration_binding.h"

namespace qvl::cal {

// Each name here is required, so a qvlcal.dll that lacks just one, such as
// QcalTransformCoordinate3dList, does not bind at all.
void CalibrationBinding::Bind() {
  QVL_BIND(QcalAlloc);
  QVL_BIND(QcalFree);
  QVL_BIND(QcalAssociate);
  QVL_BIND(QcalList);
  QVL_BIND(QcalRelativeOrigin);
  QVL_BIND(QcalTransformResult);
  QVL_BIND(QcalTransformResultInRegion);
  QVL_BIND(QcalControlInt64);
  QVL_BIND(QcalControlDouble);
  QVL_BIND(QcalInquire);
  QVL_BIND(QcalGetCoordinateSystem);
  QVL_BIND(QcalSetCoordinateSystem);
  QVL_BIND(QcalTransformCoordinate);
  QVL_BIND(QcalTransformCoordinateList);
  QVL_BIND(QcalTransformCoordinate3dList);
}

}  // namespace qvl::cal
