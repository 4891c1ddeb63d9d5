/*
 * Shortens fixturing calls for the tests and turns their expected results into matrices. A test
 * moves an object with Fixture or Move, reads the resulting coordinate system back with SystemOf,
 * and matches it with Is or IsAt, which build the expected matrix through MotionOf and MatrixOf.
 */
#pragma once

#include <vector>

#include "siblings/stand_ins.h"
#include "support/api_test.h"
#include "support/scene.h"

namespace qvl::test {

// The parameters that are not given are Q_DEFAULT.
inline void Fixture(QVL_ID destination, QVL_ID offset, int64_t operation, int64_t type, QVL_ID source,
                    std::vector<double> parameters = {}) {
  // The call below reads four elements, so a shorter list must be filled up first.
  parameters.resize(4, Q_DEFAULT);
  QcalFixtureDouble(destination, offset, operation, type, source, parameters[0], parameters[1], parameters[2],
                    parameters[3]);
}

inline void Move(QVL_ID destination, int64_t type, QVL_ID source,
                 const std::vector<double>& parameters = {}) {
  Fixture(destination, Q_NULL, Q_MOVE_RELATIVE, type, source, parameters);
}

inline bool HasCalibration(QVL_ID image) {
  return QcalInquire(image, Q_OWNING_CALIBRATION, nullptr) != Q_NULL;
}

// Angles run from +X towards -Y.
inline Motion MotionOf(Location location) {
  // The turn comes first and the shift second, which leaves x and y as the translation. The angle
  // is negated because a positive turn about Z runs from +X towards +Y.
  return Motion::Shift({location.x, location.y, 0}) * Motion::Turn({0, 0, 1}, -location.angle);
}

// Rows follow one another, with the translation at indices 3, 7 and 11. SystemOf reads its array
// in the same order, so the two can be compared element by element.
inline Matrix MatrixOf(const Motion& motion) {
  const auto& r = motion.rotation;
  const Vec3 t = motion.translation;
  return {r[0], r[1], r[2], t.x, r[3], r[4], r[5], t.y, r[6], r[7], r[8], t.z, 0, 0, 0, 1};
}

inline Matrix SystemOf(QVL_ID object, int64_t target = Q_RELATIVE_COORDINATE_SYSTEM,
                       int64_t reference = Q_ABSOLUTE_COORDINATE_SYSTEM) {
  const OwnedId array(QbufCreate(Q_ARRAY, 4, 4, 1, 64 + Q_FLOAT));
  QcalGetCoordinateSystem(object, target, reference, Q_POSE_MATRIX_4X4, array, nullptr, nullptr, nullptr,
                          nullptr);
  Matrix matrix{};
  QbufRead(array, matrix.data());
  return matrix;
}

inline auto Is(const Motion& motion) {
  return testing::Pointwise(testing::DoubleNear(1e-9), MatrixOf(motion));
}
inline auto IsAt(Location location) { return Is(MotionOf(location)); }

}  // namespace qvl::test
