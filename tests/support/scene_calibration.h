#pragma once

// Between the synthetic scene and the public API.

#include <qvl/qvlcal.h>

#include <utility>

#include "support/scene.h"

namespace qvl::test {

// A context that is freed with its scope.
class SceneContext {
 public:
  // In a 3D mode it is given the scene's principal point and aspect ratio.
  SceneContext(int64_t mode, const Scene& scene) : id_(QcalAlloc(Q_DEFAULT, mode, Q_DEFAULT, nullptr)) {
    if (mode != Q_PINHOLE_CAMERA && mode != Q_3D_ROBOTICS)
      return;
    QcalControlDouble(id_, Q_CAMERA_PRINCIPAL_X, scene.principalPoint().x);
    QcalControlDouble(id_, Q_CAMERA_PRINCIPAL_Y, scene.principalPoint().y);
    QcalControlDouble(id_, Q_CAMERA_ASPECT, scene.setup().aspect);
  }
  SceneContext(SceneContext&& other) noexcept : id_(std::exchange(other.id_, Q_NULL)) {}
  ~SceneContext() {
    if (id_ != Q_NULL)
      QcalFree(id_);
  }

  operator QVL_ID() const { return id_; }

  // These return the status. The first leaves the points' Z out.
  int64_t Calibrate(const PointPairs& pairs, int64_t operation = Q_DEFAULT) const {
    return List(pairs, nullptr, operation);
  }
  int64_t CalibrateInSpace(const PointPairs& pairs, int64_t operation = Q_DEFAULT) const {
    return List(pairs, pairs.worldZ.data(), operation);
  }
  int64_t CompleteAccumulation() const {
    QcalList(id_, nullptr, nullptr, nullptr, nullptr, nullptr, 0, Q_FULL_CALIBRATION, Q_DEFAULT);
    return Status();
  }

  int64_t Status() const { return QcalInquire(id_, Q_RUN_STATUS, nullptr); }
  double Inquire(int64_t type) const {
    double value = 0;
    QcalInquire(id_, type, &value);
    return value;
  }

  // The motion that takes the target system's coordinates to the reference system's.
  Motion Pose(int64_t target, int64_t reference = Q_ABSOLUTE_COORDINATE_SYSTEM) const {
    double m[16] = {};
    const QVL_ID matrix = QbufCreate(Q_ARRAY, 4, 4, 1, 64 + Q_FLOAT);
    QcalGetCoordinateSystem(id_, target, reference, Q_POSE_MATRIX_4X4, matrix, nullptr, nullptr, nullptr,
                            nullptr);
    QbufRead(matrix, m);
    QvlFree(matrix);
    return {{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}, {m[3], m[7], m[11]}};
  }

  void SetPose(int64_t target, int64_t reference, const Motion& pose) const {
    const auto& r = pose.rotation;
    const Vec3 t = pose.translation;
    const double m[16] = {r[0], r[1], r[2], t.x, r[3], r[4], r[5], t.y, r[6], r[7], r[8], t.z, 0, 0, 0, 1};
    const QVL_ID matrix = QbufCreate(Q_ARRAY, 4, 4, 1, 64 + Q_FLOAT);
    QbufWrite(matrix, m);
    QcalSetCoordinateSystem(id_, target, reference, Q_POSE_MATRIX_4X4, matrix, Q_DEFAULT, Q_DEFAULT,
                            Q_DEFAULT, Q_DEFAULT);
    QvlFree(matrix);
  }

 private:
  int64_t List(const PointPairs& pairs, const double* worldZ, int64_t operation) const {
    QcalList(id_, pairs.pixelX.data(), pairs.pixelY.data(), pairs.worldX.data(), pairs.worldY.data(), worldZ,
             pairs.size(), operation, Q_DEFAULT);
    return Status();
  }

  QVL_ID id_;
};

}  // namespace qvl::test
