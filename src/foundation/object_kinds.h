// The family's object types, in the groups that this module's parameters accept.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/core/objects.h"

namespace qvl::cal {

// Combine them with |.
enum class ObjectKinds : uint32_t {
  None = 0,
  Context = 0x1,
  Image = 0x4,
  Display = 0x8,
  FixturingOffset = 0x10,
  CalibratedResult = 0x20,  // a sibling module's result that carries a calibration
  GraphicsList = 0x40,
  BareIdentifier = 0x80,
  ReconstructionResult = 0x100,
  ReconstructionContext = 0x200,
  ReconstructionAlignment = 0x400,
  Array = 0x800,
  Lut = 0x1000,
  System = 0x2000,
  GraphicsContext = 0x4000,
  Other = 0x8000,
  Any = 0xFFFF,
};

constexpr ObjectKinds operator|(ObjectKinds a, ObjectKinds b) {
  return ObjectKinds{static_cast<uint32_t>(a) | static_cast<uint32_t>(b)};
}

constexpr bool Includes(ObjectKinds set, ObjectKinds kind) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(kind)) != 0;
}

// The objects of the 3D-reconstruction module.
constexpr core::ObjectType kReconstructionContextType{0x420000001};
constexpr core::ObjectType kReconstructionResultType{0x420000002};
constexpr core::ObjectType kPointCloudResultType{0x420000040};
constexpr core::ObjectType kAlignmentResultType{0x420000100};

constexpr bool IsCalibratedResultType(core::ObjectType type) {
  constexpr std::array<int64_t, 19> kTypes = {0x20040002, 0x20080002,  0x20200001,  0x20200002,  0x20100002,
                                              0x20800001, 0x20800002,  0x20800003,  0x24000001,  0x24000004,
                                              0x24000010, 0x28000004,  0x120000002, 0x8000,      0x20200020,
                                              0x22000002, 0x820000008, 0x820000020, 0x2020000020};
  return std::ranges::find(kTypes, static_cast<int64_t>(type)) != kTypes.end();
}

constexpr ObjectKinds KindOf(core::ObjectType type) {
  using core::ObjectType;
  if (type == kReconstructionContextType)
    return ObjectKinds::ReconstructionContext;
  if (type == kReconstructionResultType || type == kPointCloudResultType)
    return ObjectKinds::ReconstructionResult;
  if (type == kAlignmentResultType)
    return ObjectKinds::ReconstructionAlignment;
  switch (type) {
    case ObjectType::None: return ObjectKinds::None;
    case ObjectType::CalibrationContext: return ObjectKinds::Context;
    case ObjectType::Image: return ObjectKinds::Image;
    case ObjectType::Display: return ObjectKinds::Display;
    case ObjectType::FixturingOffset: return ObjectKinds::FixturingOffset;
    case ObjectType::GraphicsList: return ObjectKinds::GraphicsList;
    case ObjectType::BareIdentifier: return ObjectKinds::BareIdentifier;
    case ObjectType::Array: return ObjectKinds::Array;
    case ObjectType::Lut: return ObjectKinds::Lut;
    case ObjectType::System: return ObjectKinds::System;
    case ObjectType::GraphicsContext: return ObjectKinds::GraphicsContext;
    default: return IsCalibratedResultType(type) ? ObjectKinds::CalibratedResult : ObjectKinds::Other;
  }
}

// The default uniform calibration counts as a context.
inline ObjectKinds KindOfObject(QVL_ID id) {
  return id == core::kDefaultUniformCalibration ? ObjectKinds::Context : KindOf(core::GetObjectType(id));
}

}  // namespace qvl::cal
