/*
 * Reads and writes the values of a fixturing offset by control type and keeps its pose in step
 * with them. One function maps a type to a member, and the query, the getter and the setter all go
 * through it, so they accept the same types.
 */
#include "api/context/fixturing_offset.h"

#include "numeric/angle.h"
#include "platform/core/objects.h"

namespace qvl::cal {
namespace {

using OffsetField = double CFixturingOffset::*;

OffsetField GetFixturingOffsetParameterAddress(int64_t type) {
  switch (type) {
    case Q_FIXTURING_X: return &CFixturingOffset::positionX;
    case Q_FIXTURING_Y: return &CFixturingOffset::positionY;
    case Q_FIXTURING_ANGLE: return &CFixturingOffset::positionAngle;
    case Q_ALLOCATED_ON: return &CFixturingOffset::ownerSystem;
    default: return nullptr;
  }
}

}  // namespace

CFixturingOffset* GetFixturingOffsetById(QVL_ID id) {
  return core::FindObject<CFixturingOffset>(id, core::ObjectType::FixturingOffset);
}

// An angle of 90 becomes a rotation by -pi/2, which turns the x axis to (0, -1), upwards in the
// image.
RigidPose PoseFromPositionAndAngle(double x, double y, double degrees) {
  return {RotationAboutZ(-DegreesToRadians(degrees)), {x, y, 0}};
}

// The pose is inverted, so it takes (positionX, positionY, 0) to the origin. Code that changes a
// position field directly must call this afterwards.
void UpdateFixturingOffsetPose(CFixturingOffset& offset) {
  offset.pose =
      InvertedPoseCopy(PoseFromPositionAndAngle(offset.positionX, offset.positionY, offset.positionAngle));
}

bool IsFixturingOffsetParameter(int64_t type) { return GetFixturingOffsetParameterAddress(type) != nullptr; }

double GetFixturingOffsetParameter(const CFixturingOffset& offset, int64_t type) {
  const OffsetField field = GetFixturingOffsetParameterAddress(type);
  return field ? offset.*field : 0;
}

void SetFixturingOffsetParameter(CFixturingOffset& offset, int64_t type, double value) {
  const OffsetField field = GetFixturingOffsetParameterAddress(type);
  if (!field)
    return;
  // Taken as a number, Q_DEFAULT would put the object 268435456 units away.
  offset.*field = value == Q_DEFAULT && type != Q_ALLOCATED_ON ? 0 : value;
  UpdateFixturingOffsetPose(offset);
}

}  // namespace qvl::cal
