#pragma once

#include <algorithm>

#include "transform/calibrated_scene.h"

namespace qvl::test {

// An image whose three bands hold the world X and Y that each pixel shows, and a 1 (2 on the rim). After any
// correction they must be what the image's own calibration says, which makes every grid straight and evenly
// spaced.
inline OwnedId NewWorldImage(int64_t width, int64_t height) {
  return OwnedId(QbufCreate(Q_IMAGE, width, height, 3, 32 + Q_FLOAT));
}

inline OwnedId Photograph(const Scene& scene, QVL_ID context) {
  std::vector<float> samples;
  for (int y = 0; y < scene.height(); ++y) {
    for (int x = 0; x < scene.width(); ++x) {
      const Vec2 world = scene.Unproject({1.0 * x, 1.0 * y});
      const bool isRim = x == 0 || y == 0 || x == scene.width() - 1 || y == scene.height() - 1;
      samples.insert(samples.end(), {float(world.x), float(world.y), isRim ? 2.0F : 1.0F});
    }
  }
  OwnedId image = NewWorldImage(scene.width(), scene.height());
  QbufWrite(image, samples.data());
  QcalAssociate(context, image, Q_DEFAULT);
  return image;
}

struct Survey {
  double worstError = 0;  // in world units, away from the source's rim
  double covered = 0;     // the share of the pixels that have a source
};

inline Survey SurveyOf(QVL_ID image) {
  QbufShape shape;
  QbufDescribe(image, &shape);
  std::vector<double> points;
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x)
      points.insert(points.end(), {1.0 * x, 1.0 * y});
  }
  const int64_t count = shape.width * shape.height;
  QcalTransformCoordinateList(image, Q_FROM_PIXELS + Q_POINT_PAIRS, count, points.data(), nullptr,
                              points.data(), nullptr);
  const std::vector<float> samples = SamplesOf<float>(image);
  Survey survey;
  for (int64_t i = 0; i < count; ++i) {
    survey.covered += samples[3 * i + 2] != 0;
    if (samples[3 * i + 2] == 1)
      survey.worstError = std::max(survey.worstError, Distance(Vec2{samples[3 * i], samples[3 * i + 1]},
                                                               Vec2{points[2 * i], points[2 * i + 1]}));
  }
  survey.covered /= count;
  return survey;
}

inline void Correct(QVL_ID source, QVL_ID destination, int64_t mode = 0) {
  QcalTransformImage(source, destination, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT + mode);
}

// To a hundredth of a source pixel, unless told otherwise.
inline testing::AssertionResult ShowsTheWorld(QVL_ID image, double tolerance = 0.026) {
  const Survey survey = SurveyOf(image);
  if (survey.worstError <= tolerance && survey.covered > 0.1)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << survey.worstError << " off, with " << survey.covered << " covered";
}

}  // namespace qvl::test
