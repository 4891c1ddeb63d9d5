// What every calibration that a restore, a load or an import accepts must do, seen through the public calls
// alone: its pixels come back to themselves from the world, and nothing that it answers is an infinity or a
// NaN.
#pragma once

#include <qvl/qvl.h>
#include <qvl/qvlcal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qvl::test {

// Pixels on a side of the image that stands in for the points of a calibration that has none.
inline constexpr double kOracleImageSide = 65536;

// What a conversion gives a point that it cannot convert.
inline constexpr double kRefused = std::numeric_limits<double>::max();

namespace oracle {

struct Points {
  std::vector<double> x, y;

  size_t size() const { return x.size(); }
  bool IsFinite(size_t i) const { return std::isfinite(x[i]) && std::isfinite(y[i]); }
  bool IsRefused(size_t i) const { return x[i] == kRefused && y[i] == kRefused; }
};

inline Points Convert(QVL_ID id, int64_t direction, const Points& source) {
  Points converted{std::vector<double>(source.size()), std::vector<double>(source.size())};
  QcalTransformCoordinateList(id, direction, std::ssize(source.x), source.x.data(), source.y.data(),
                              converted.x.data(), converted.y.data());
  return converted;
}

// The last record's pixel points, which are those of the calibrated image, as pixels of the object's image;
// or without them a lattice across the image above.
inline Points ProbePixels(QVL_ID id) {
  const int64_t count = QcalInquire(id, Q_RECORD_POINT_COUNT, nullptr);
  Points pixels;
  if (count > 0) {
    pixels.x.resize(count);
    pixels.y.resize(count);
    QcalInquire(id, Q_RECORD_PIXEL_X, pixels.x.data());
    QcalInquire(id, Q_RECORD_PIXEL_Y, pixels.y.data());
    // A context answers its offsets only through an image that it is associated with.
    const QVL_ID image = QbufCreate(Q_IMAGE, 64, 64, 1, 8 + Q_UNSIGNED);
    QcalAssociate(id, image, Q_DEFAULT);
    double offsetX = 0, offsetY = 0;
    QcalInquire(image, Q_IMAGE_OFFSET_X, &offsetX);
    QcalInquire(image, Q_IMAGE_OFFSET_Y, &offsetY);
    QvlFree(image);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels.x[i] -= offsetX;
      pixels.y[i] -= offsetY;
    }
    return pixels;
  }
  constexpr int kSteps = 4;
  for (int row = 0; row <= kSteps; ++row) {
    for (int column = 0; column <= kSteps; ++column) {
      pixels.x.push_back(column * (kOracleImageSide - 1) / kSteps);
      pixels.y.push_back(row * (kOracleImageSide - 1) / kSteps);
    }
  }
  return pixels;
}

inline double Diagonal(const Points& points) {
  const auto [lowX, highX] = std::ranges::minmax(points.x);
  const auto [lowY, highY] = std::ranges::minmax(points.y);
  return std::hypot(highX - lowX, highY - lowY);
}

}  // namespace oracle

// Empty when the pixels come back from the world to within 1e-3 px plus 2^20 epsilons of the magnitudes that
// they pass through (the world point's in pixels of the map's finest axis, and where the map is
// ill-conditioned the pixels that its rounding moves), and none is refused on the way;
// otherwise what went wrong. A camera's relative system is the caller's to place, also where it meets the
// rays far away or not at all, so a camera converts through a copy of its calibration whose relative system
// is the absolute one, the plane of its points.
inline std::string RoundTripFault(QVL_ID contextOrImage) {
  using namespace oracle;
  if (QcalInquire(contextOrImage, Q_IS_CALIBRATED, nullptr) != 1)
    return {};
  const bool spatial = QcalInquire(contextOrImage, Q_MODEL_KIND, nullptr) == Q_SPATIAL_MODEL;
  const Points pixels = ProbePixels(contextOrImage);
  const QVL_ID copy = QbufCreate(Q_IMAGE, 64, 64, 1, 8 + Q_UNSIGNED);
  QcalAssociate(contextOrImage, copy, Q_DEFAULT);
  if (spatial)
    QcalSetCoordinateSystem(copy, Q_RELATIVE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, Q_IDENTITY,
                            Q_NULL, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  const Points world = Convert(copy, Q_FROM_PIXELS, pixels);
  const Points back = Convert(copy, Q_TO_PIXELS, world);
  Points alongX = pixels, alongY = pixels;
  for (size_t i = 0; i < pixels.size(); ++i) {
    alongX.x[i] += 1;
    alongY.y[i] += 1;
  }
  const Points steppedX = Convert(copy, Q_FROM_PIXELS, alongX);
  const Points steppedY = Convert(copy, Q_FROM_PIXELS, alongY);
  // The world points moved by 2^-26 of their length, along themselves and across: how far their rounding
  // moves their pixels.
  constexpr double kNudge = 0x1p-26;
  Points along = world, across = world;
  for (size_t i = 0; i < world.size(); ++i) {
    along.x[i] += kNudge * world.x[i];
    along.y[i] += kNudge * world.y[i];
    across.x[i] -= kNudge * world.y[i];
    across.y[i] += kNudge * world.x[i];
  }
  const Points nudgedAlong = Convert(copy, Q_TO_PIXELS, along);
  const Points nudgedAcross = Convert(copy, Q_TO_PIXELS, across);
  QvlFree(copy);
  // A camera's robust pose search leaves outliers in its record, whose rays may miss the plane; four points
  // are the fewest that any fit of a camera takes.
  std::vector<bool> taken(pixels.size(), true);
  size_t takenCount = pixels.size();
  for (size_t i = 0; i < world.size(); ++i) {
    if (!world.IsFinite(i) || !back.IsFinite(i))
      return "a pixel goes to an infinity or NaN";
    if (world.IsRefused(i) && spatial) {
      taken[i] = false;
      --takenCount;
    } else if (world.IsRefused(i) || back.IsRefused(i)) {
      return "a pixel of the calibration is refused";
    }
  }
  if (spatial && takenCount < 4)
    return "too few pixels of the calibration are taken";
  Points keptPixels, keptWorld;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (taken[i]) {
      keptPixels.x.push_back(pixels.x[i]);
      keptPixels.y.push_back(pixels.y[i]);
      keptWorld.x.push_back(world.x[i]);
      keptWorld.y.push_back(world.y[i]);
    }
  }
  double pixelsPerUnit = Diagonal(keptPixels) / Diagonal(keptWorld);
  if (!std::isfinite(pixelsPerUnit))
    return "the pixels all go to one world point";
  // Along the finest axis of the map, which an anisotropic pixel size makes far finer than the mean.
  for (const Points* const stepped : {&steppedX, &steppedY}) {
    for (size_t i = 0; i < pixels.size(); ++i) {
      const double gain = 1 / std::hypot(stepped->x[i] - world.x[i], stepped->y[i] - world.y[i]);
      if (taken[i] && !stepped->IsRefused(i) && std::isfinite(gain))
        pixelsPerUnit = std::max(pixelsPerUnit, gain);
    }
  }
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!taken[i])
      continue;
    // Where the map is ill-conditioned, the world point's rounding grows by the map's relative condition.
    const double length = std::hypot(world.x[i], world.y[i]);
    double condition = 1, moved = 0;
    for (const Points* const stepped : {&steppedX, &steppedY}) {
      if (!stepped->IsRefused(i))
        condition = std::max(condition, std::hypot(stepped->x[i] - world.x[i], stepped->y[i] - world.y[i]) *
                                            std::hypot(pixels.x[i], pixels.y[i]) / length);
    }
    for (const Points* const nudged : {&nudgedAlong, &nudgedAcross}) {
      if (!nudged->IsRefused(i))
        moved = std::max(moved, std::hypot(nudged->x[i] - back.x[i], nudged->y[i] - back.y[i]) / kNudge);
    }
    const double rounding = std::isfinite(condition * moved) ? condition * moved : 0;
    const double magnitude = std::hypot(pixels.x[i], pixels.y[i]) + pixelsPerUnit * length + rounding;
    const double tolerance = 1e-3 + 0x1p20 * std::numeric_limits<double>::epsilon() * magnitude;
    if (!(std::hypot(back.x[i] - pixels.x[i], back.y[i] - pixels.y[i]) <= tolerance))
      return "a pixel does not come back from the world";
  }
  return {};
}

// Empty when points near and far, results and inquiries all answer finite values (a refused point is the
// largest double, which is finite); otherwise the first that does not. Far points are included.
inline std::string NonFiniteAnswer(QVL_ID contextOrImage) {
  using namespace oracle;
  const Points probes{{0, 320.5, -1e4, 1e12, 1e300, -65535}, {0, 240.25, 3e3, -1e12, 1, 65535}};
  for (const int64_t direction : {Q_FROM_PIXELS, Q_TO_PIXELS}) {
    const Points converted = Convert(contextOrImage, direction, probes);
    for (size_t i = 0; i < converted.size(); ++i) {
      if (!converted.IsFinite(i))
        return "point " + std::to_string(i) + " converts to an infinity or NaN, direction " +
               std::to_string(direction);
    }
    for (const int64_t type :
         {Q_MEASURED_AREA, Q_MEASURED_ALONG_X, Q_MEASURED_ALONG_Y, Q_MEASURED_LENGTH, Q_ANGLE}) {
      for (const double value : {1.0, 3.0, 1e6}) {
        double result = 0;
        QcalTransformResult(contextOrImage, direction, type, value, &result);
        if (!std::isfinite(result))
          return "result type " + std::to_string(type) + " converts to an infinity or NaN, direction " +
                 std::to_string(direction);
      }
    }
  }
  for (const int64_t type :
       {Q_UNITS_PER_PIXEL_X, Q_UNITS_PER_PIXEL_Y, Q_RELATIVE_X, Q_RELATIVE_ANGLE, Q_Z_REFERENCE,
        Q_EXTRA_VALUE, Q_OVERALL_MEAN_PIXEL_ERROR, Q_OVERALL_MAX_PIXEL_ERROR, Q_OVERALL_MEAN_WORLD_ERROR,
        Q_OVERALL_MAX_WORLD_ERROR, Q_RECORD_MEAN_PIXEL_ERROR, Q_RECORD_MAX_WORLD_ERROR}) {
    double answer = 0;
    QcalInquire(contextOrImage, type, &answer);
    if (!std::isfinite(answer))
      return "inquiry " + std::to_string(type) + " answers an infinity or NaN";
  }
  return {};
}

// Both of the above; the errors of the calls are left to be taken.
inline std::string UnsoundAnswer(QVL_ID contextOrImage) {
  const std::string fault = RoundTripFault(contextOrImage);
  return fault.empty() ? NonFiniteAnswer(contextOrImage) : fault;
}

}  // namespace qvl::test
