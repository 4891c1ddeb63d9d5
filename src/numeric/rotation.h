#pragma once

#include <array>
#include <span>

#include <qvl/qvl.h>

#include "numeric/pose.h"

namespace qvl::cal {

// The values that describe a transformation, and where to write them. A form uses only as many as it has;
// null outputs are skipped.
using RotationValues = std::span<const double>;
using RotationOutputs = std::span<double* const>;

// One way of writing down a rigid motion, or a part of one. Angles cross this interface in degrees.
class CRotationRepresentation {
 public:
  virtual ~CRotationRepresentation() = default;

  // The matrix forms use the array buffer `matrixId`, of 32- or 64-bit floats; the others use the values.
  virtual void SetFromParameters(QVL_ID matrixId, RotationValues values) = 0;
  virtual void GetParameters(QVL_ID /*matrixId*/, RotationOutputs /*outputs*/) const {}

  virtual void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const = 0;
  virtual void FromRotationTranslation(const Matrix3x3& /*rotation*/, const Point3d& /*translation*/) {}

  // False once SetFromParameters has refused its input; message() then says why.
  bool valid() const { return message_ == nullptr; }
  const char16_t* message() const { return message_; }

 protected:
  void SetInvalid(const char16_t* message) { message_ = message; }

 private:
  const char16_t* message_ = nullptr;
};

void RotationToPose(const CRotationRepresentation& representation, RigidPose& pose);
void RotationFromPose(CRotationRepresentation& representation, const RigidPose& pose);
RigidPose GetRotationPose(const CRotationRepresentation& representation);

// ---- Forms without a rotation

class CIdentityRepresentation final : public CRotationRepresentation {
 public:
  void SetFromParameters(QVL_ID, RotationValues) override {}
  void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const override;
};

// Values: x, y, z.
class CTranslationRepresentation final : public CRotationRepresentation {
 public:
  explicit CTranslationRepresentation(Point3d translation = {}) : translation_(translation) {}

  void SetFromParameters(QVL_ID, RotationValues values) override;
  void GetParameters(QVL_ID, RotationOutputs outputs) const override;
  void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const override;
  void FromRotationTranslation(const Matrix3x3& rotation, const Point3d& translation) override;

 private:
  Point3d translation_;
};

// An inquiry only. Its one value is 1 when the pose passes TestPoseKeepsPlane, else 0.
class CPlanePreservationTest final : public CRotationRepresentation {
 public:
  void SetFromParameters(QVL_ID, RotationValues) override {}
  void GetParameters(QVL_ID, RotationOutputs outputs) const override;
  void ToRotationTranslation(Matrix3x3&, Point3d&) const override {}
  void FromRotationTranslation(const Matrix3x3& rotation, const Point3d& translation) override;

 private:
  bool keepsPlane_ = false;
};

// ---- Quaternions

struct Quaternion {
  double w = 1;
  double x = 0;
  double y = 0;
  double z = 0;
};

struct AxisAngle {
  Point3d axis;
  double degrees = 0;
};

// Takes a unit quaternion, or the zero quaternion, which gives the identity.
Matrix3x3 QuaternionToMatrix(const Quaternion& q);

// A unit quaternion, of either sign.
Quaternion QuaternionFromMatrix(const Matrix3x3& rotation);

// A unit axis along the vector part and an angle in [0, 360); all zero when there is no turn to speak of.
AxisAngle QuaternionToAxisAngle(const Quaternion& q);

// Values: w, x, y, z.
class CQuaternionRepresentation : public CRotationRepresentation {
 public:
  CQuaternionRepresentation() = default;
  explicit CQuaternionRepresentation(const Quaternion& q) { SetQuaternionNormalized(q); }

  void SetFromParameters(QVL_ID, RotationValues values) override;
  void GetParameters(QVL_ID, RotationOutputs outputs) const override;
  void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const override;
  void FromRotationTranslation(const Matrix3x3& rotation, const Point3d& translation) override;

  // A quaternion too small to normalise becomes zero.
  void SetQuaternionNormalized(const Quaternion& q);
  const Quaternion& GetQuaternion() const { return quaternion_; }

  // Whether a quaternion had to be normalised or zeroed to be stored.
  bool adjusted() const { return adjusted_; }

 private:
  void MarkAdjusted() { adjusted_ = true; }

  Quaternion quaternion_;
  bool adjusted_ = false;
};

// Values: the axis's x, y and z, at any length, and the angle.
class CAxisAngleRepresentation final : public CQuaternionRepresentation {
 public:
  void SetFromParameters(QVL_ID, RotationValues values) override;
  void GetParameters(QVL_ID, RotationOutputs outputs) const override;

  void SetAxisAngle(Point3d axis, double degrees);
};

// ---- Angles about the coordinate axes

enum class Axis { X, Y, Z };

// One value, the angle. This form can be set but not inquired.
class CSingleAxisRotation : public CRotationRepresentation {
 public:
  explicit CSingleAxisRotation(Axis axis) : axis_(axis) {}

  void SetFromParameters(QVL_ID, RotationValues values) override;
  void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const override;

 private:
  Axis axis_;
  double radians_ = 0;
};

template <Axis About>
struct CRotationAbout final : CSingleAxisRotation {
  CRotationAbout() : CSingleAxisRotation(About) {}
};

using CRotationAboutX = CRotationAbout<Axis::X>;
using CRotationAboutY = CRotationAbout<Axis::Y>;
using CRotationAboutZ = CRotationAbout<Axis::Z>;

// The product of three rotations about different axes. Values: their angles, from the left factor to the
// right.
class CEulerAnglesRepresentation : public CRotationRepresentation {
 public:
  using AxisOrder = std::array<Axis, 3>;

  explicit CEulerAnglesRepresentation(AxisOrder order) : order_(order) {}

  void SetFromParameters(QVL_ID, RotationValues values) override;
  void GetParameters(QVL_ID, RotationOutputs outputs) const override;
  void ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const override;
  void FromRotationTranslation(const Matrix3x3& rotation, const Point3d& translation) override;

  // The axes of the factors, from left to right.
  const AxisOrder& GetAxisOrder() const { return order_; }

  // These two name the angles by axis, whatever the order of the factors. Wrapped angles lie in [0, 360).
  void SetAnglesDegrees(double aboutX, double aboutY, double aboutZ);
  Point3d WrapEulerAnglesDegrees() const;

  // The middle angle comes out within +-90 degrees. At either end (gimbal lock) the right factor's is 0.
  void EulerAnglesFromMatrix(const Matrix3x3& rotation);

 private:
  double& Radians(Axis axis) { return radians_[static_cast<size_t>(axis)]; }
  double Radians(Axis axis) const { return radians_[static_cast<size_t>(axis)]; }
  double WrappedDegrees(Axis axis) const;

  AxisOrder order_;
  std::array<double, 3> radians_{};
};

template <Axis Left, Axis Middle, Axis Right>
struct CEulerAngles final : CEulerAnglesRepresentation {
  CEulerAngles() : CEulerAnglesRepresentation({Left, Middle, Right}) {}
};

using CEulerAnglesXYZ = CEulerAngles<Axis::X, Axis::Y, Axis::Z>;
using CEulerAnglesXZY = CEulerAngles<Axis::X, Axis::Z, Axis::Y>;
using CEulerAnglesYXZ = CEulerAngles<Axis::Y, Axis::X, Axis::Z>;
using CEulerAnglesYZX = CEulerAngles<Axis::Y, Axis::Z, Axis::X>;
using CEulerAnglesZXY = CEulerAngles<Axis::Z, Axis::X, Axis::Y>;
using CEulerAnglesZYX = CEulerAngles<Axis::Z, Axis::Y, Axis::X>;

}  // namespace qvl::cal
