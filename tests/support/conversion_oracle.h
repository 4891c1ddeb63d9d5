// What every calibration that a restore or an import accepts must do: convert its points to finite values.
#pragma once

#include <qvl/qvlcal.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qvl::test {

// Pixels on a side of the image that stands in for the points of a calibration that has none.
inline constexpr double kOracleImageSide = 65536;

// The last record's pixel points go to the world and its world points to pixels; without points, a lattice of
// pixels across the image above goes to the world. The world points that pixels showed go back to pixels. A
// refused point (the largest double) holds no value and passes; an infinity or a NaN does not. The errors of
// the conversions are left to be taken.
inline bool ConvertsItsPointsToFiniteValues(QVL_ID contextOrImage) {
  if (QcalInquire(contextOrImage, Q_IS_CALIBRATED, nullptr) != 1)
    return true;
  const int64_t count = QcalInquire(contextOrImage, Q_RECORD_POINT_COUNT, nullptr);
  std::vector<double> pixelX(count), pixelY(count), worldX(count), worldY(count);
  if (count > 0) {
    QcalInquire(contextOrImage, Q_RECORD_PIXEL_X, pixelX.data());
    QcalInquire(contextOrImage, Q_RECORD_PIXEL_Y, pixelY.data());
    QcalInquire(contextOrImage, Q_RECORD_WORLD_X, worldX.data());
    QcalInquire(contextOrImage, Q_RECORD_WORLD_Y, worldY.data());
  } else {
    constexpr int kSteps = 4;
    for (int row = 0; row <= kSteps; ++row) {
      for (int column = 0; column <= kSteps; ++column) {
        pixelX.push_back(column * (kOracleImageSide - 1) / kSteps);
        pixelY.push_back(row * (kOracleImageSide - 1) / kSteps);
      }
    }
  }

  const auto convert = [&](int64_t direction, const std::vector<double>& x, const std::vector<double>& y,
                           std::vector<double>& toX, std::vector<double>& toY) {
    toX.resize(x.size());
    toY.resize(y.size());
    QcalTransformCoordinateList(contextOrImage, direction, std::ssize(x), x.data(), y.data(), toX.data(),
                                toY.data());
    bool finite = true;
    for (size_t i = 0; i < x.size(); ++i)
      finite = finite && std::isfinite(toX[i]) && std::isfinite(toY[i]);
    return finite;
  };
  std::vector<double> shownX, shownY, projectedX, projectedY;
  if (!convert(Q_FROM_PIXELS, pixelX, pixelY, shownX, shownY))
    return false;
  constexpr double kRefused = 1.7976931348623157e308;
  for (size_t i = 0; i < shownX.size(); ++i) {
    if (shownX[i] != kRefused || shownY[i] != kRefused) {
      worldX.push_back(shownX[i]);
      worldY.push_back(shownY[i]);
    }
  }
  return convert(Q_TO_PIXELS, worldX, worldY, projectedX, projectedY);
}

}  // namespace qvl::test
