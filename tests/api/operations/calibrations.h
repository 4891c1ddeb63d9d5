// Small calibrations whose results can be worked out by hand.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "support/api_test.h"

namespace qvl::test {

using Xy = std::array<double, 2>;

template <class... Numbers>
auto Near(Numbers... expected) {
  return testing::ElementsAre(testing::DoubleNear(expected, 1e-9)...);
}

inline Xy WorldOf(QVL_ID id, double x, double y) {
  Xy world{};
  QcalTransformCoordinate(id, Q_FROM_PIXELS, x, y, &world[0], &world[1]);
  return world;
}

inline void CalibrateFrom(QVL_ID context, const std::vector<Xy>& pixels, const std::function<Xy(Xy)>& toWorld,
                          int64_t operation = Q_DEFAULT) {
  std::vector<double> pixelX, pixelY, worldX, worldY;
  for (const Xy& pixel : pixels) {
    pixelX.push_back(pixel[0]);
    pixelY.push_back(pixel[1]);
    worldX.push_back(toWorld(pixel)[0]);
    worldY.push_back(toWorld(pixel)[1]);
  }
  QcalList(context, pixelX.data(), pixelY.data(), worldX.data(), worldY.data(), nullptr, std::ssize(pixels),
           operation, Q_DEFAULT);
}

inline const std::vector<Xy> kFivePixels = {{0, 0}, {60, 0}, {0, 40}, {60, 40}, {20, 30}};

inline Xy Doubled(Xy pixel) { return {2 * pixel[0], 2 * pixel[1]}; }

// A 2D context in which the world is the image at twice its size.
inline OwnedId DoublingContext(int64_t mode) {
  OwnedId context = NewContext(mode);
  CalibrateFrom(context, kFivePixels, Doubled);
  return context;
}

// A robotics context that is accumulating, with one record of six points and one of seven.
inline OwnedId AccumulatingContext() {
  OwnedId context = NewContext(Q_3D_ROBOTICS);
  QcalControlDouble(context, Q_CAMERA_PRINCIPAL_X, 32);
  QcalControlDouble(context, Q_CAMERA_PRINCIPAL_Y, 24);
  std::vector<Xy> pixels = kFivePixels;
  pixels.push_back({7, 9});
  CalibrateFrom(context, pixels, Doubled, Q_ACCUMULATE);
  pixels.push_back({11, 3});
  CalibrateFrom(context, pixels, Doubled, Q_ACCUMULATE);
  return context;
}

// Replaces the contents of a context with those of another, by way of a stream.
inline void LoadFrom(QVL_ID source, QVL_ID context) {
  std::vector<char> block(QcalInquire(source, Q_STREAM_SIZE, nullptr));
  QcalStreamA(block.data(), Q_DEFAULT, Q_STORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &source, nullptr);
  QcalStreamA(block.data(), Q_DEFAULT, Q_LOAD, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
}

inline OwnedId ImageOf(QVL_ID calibration) {
  OwnedId image = NewImage();
  QcalAssociate(calibration, image, Q_DEFAULT);
  return image;
}

inline OwnedId UniformImage(double pixelSize = 2) {
  OwnedId image = NewImage();
  QcalUniform(image, 0, 0, pixelSize, pixelSize, 0, Q_DEFAULT);
  return image;
}

}  // namespace qvl::test
