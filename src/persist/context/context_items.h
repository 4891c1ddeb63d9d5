// The tags of a context's stream, for its writer and its reader. Records and models have their own.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/context/camera_parameters.h"
#include "api/context/types.h"
#include "persist/stream/exchange_stream.h"

namespace qvl::cal {

inline constexpr std::string_view kContextTypeName = "QVLCAL EXCHANGE STREAM";

enum class ContextItem : int32_t {
  TypeName = 1,
  Calibrated = 31,
  Mode = 32,
  NameLength = 45,
  Name = 46,
  WorldPointSystem = 59,
  Status = 62,

  // Left out wherever a reader that does not know them arrives at the same value. The camera model has
  // the two tags that follow these.
  Accumulating = 7000,
  ImageOffsetX = 7001,
  ImageOffsetY = 7002,
  ZReference = 7003,
  ExtraValue = 7004,
};

inline constexpr int32_t kSystemsTagBase = 7936;
inline constexpr int32_t kOldSystemsTagBase = 0;

// The tags of record k of a table start at the table's base plus k strides, and wrap around within their
// 32 bits. A table of more records would reuse the tags of its first.
inline constexpr int32_t kCalibrationRecordsTagBase = 0;
inline constexpr int32_t kDisplacementRecordsTagBase = 8192;
inline constexpr uint32_t kRecordTagStride = 0x10000;
inline constexpr size_t kMostRecords = (size_t{1} << 32) / kRecordTagStride;

constexpr StreamTag RecordTagBase(int32_t tableTagBase, size_t index) {
  return StreamTag(tableTagBase) + StreamTag(static_cast<uint32_t>(index) * kRecordTagStride);
}

// A setting, written as its control answers. Most are read back through the control, and so pass its checks;
// a reader stores the others as they stand.
struct SettingItem {
  enum Kind { Integer, Double };
  enum Road { ThroughControl, Stored };

  int32_t tag;
  int64_t controlType;
  Kind kind = Integer;
  Road road = ThroughControl;
};

inline constexpr SettingItem kSettingItems[] = {
    {17, Q_STORED_CHOICE_2},
    {18, Q_STORED_SWITCH_2},
    {20, Q_KEEP_WARP_MAPS},
    {21, Q_CORRECTION_MODE},
    {22, Q_STORED_SWITCH_1},
    {23, Q_WARP_MAP_FORMAT},
    {30, Q_STORED_CHOICE_1},
    {58, Q_TOOL_LINK, SettingItem::Integer, SettingItem::Stored},
    {65, Q_GRID_HINT_PIXEL_X, SettingItem::Double, SettingItem::Stored},
    {66, Q_GRID_HINT_PIXEL_Y, SettingItem::Double, SettingItem::Stored},
    {67, Q_USER_OFFSET_X, SettingItem::Double, SettingItem::Stored},
    {68, Q_USER_OFFSET_Y, SettingItem::Double, SettingItem::Stored},
    {69, Q_USER_SCALE_X, SettingItem::Double, SettingItem::Stored},
    {70, Q_USER_SCALE_Y, SettingItem::Double, SettingItem::Stored},
    {19, Q_GRID_DOT_POLARITY},
    {72, Q_RELATIVE_ANGLE_CCW},
    {87, Q_GRID_PARTIAL},
    {88, Q_GRID_FIDUCIAL},
    {89, Q_GRID_HINT_ANGLE_X, SettingItem::Double},
    {90, Q_GRID_SHAPE},
};

// An intrinsic, which is stored as it is held, and only while it is present, and the control that sets it.
struct CameraItem {
  int32_t tag;
  CameraValue presence;
  double CameraParameterRecord::*value;
  int64_t controlType;
};

inline constexpr CameraItem kCameraItems[] = {
    {50, CameraValue::FocalScale, &CameraParameterRecord::focalScale, Q_CAMERA_FOCAL_SCALE},
    {51, CameraValue::AspectRatio, &CameraParameterRecord::aspectRatio, Q_CAMERA_ASPECT},
    {24, CameraValue::PrincipalX, &CameraParameterRecord::principalX, Q_CAMERA_PRINCIPAL_X},
    {25, CameraValue::PrincipalY, &CameraParameterRecord::principalY, Q_CAMERA_PRINCIPAL_Y},
    {52, CameraValue::Slant, &CameraParameterRecord::slant, Q_CAMERA_SLANT},
    {53, CameraValue::Distortion, &CameraParameterRecord::distortion, Q_CAMERA_DISTORTION},
    {54, CameraValue::Spare1, &CameraParameterRecord::spare1, Q_CAMERA_SPARE_1},
    {55, CameraValue::Spare2, &CameraParameterRecord::spare2, Q_CAMERA_SPARE_2},
    {56, CameraValue::SparePair, &CameraParameterRecord::sparePair1, Q_CAMERA_SPARE_PAIR_1},
    {57, CameraValue::SparePair, &CameraParameterRecord::sparePair2, Q_CAMERA_SPARE_PAIR_2},
};

// What a reader asks of a calibrated camera.
inline bool CanProject(const CameraParameterRecord& camera) {
  return std::isnormal(camera.focalScale) && std::isnormal(camera.AspectRatioInForce()) &&
         IsFinite(camera.PrincipalPointInForce()) && std::isfinite(camera.distortion);
}

// What a reader assumes without ContextItem::Accumulating.
constexpr bool ImpliesAccumulation(CalibrationStatus status) {
  return status == CalibrationStatus::InProgress;
}

}  // namespace qvl::cal
