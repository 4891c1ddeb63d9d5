#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/context/calibration_model.h"
#include "api/context/camera_parameters.h"
#include "api/context/descriptor.h"
#include "api/context/grid_settings.h"
#include "api/context/point_record.h"
#include "api/context/types.h"
#include "api/context/warp_map_cache.h"
#include "foundation/table.h"
#include "foundation/wide_string.h"

namespace qvl::cal {

// Distances between calibration points as measured and as the model converts them.
struct ErrorSummary {
  double mean = 0;
  double maximum = 0;
};

// Controls that are kept and saved but have no effect.
struct StoredSettings {
  int64_t choice1 = Q_CHOICE_A;
  int64_t choice2 = Q_CHOICE_B;
  int64_t switch1 = 0;
  int64_t switch2 = 0;
};

// The object behind a calibration ID. It takes no lock: callers keep the calls on one context apart, except
// for conversions and corrections, which the model and the map cache serialise.
class CCalibrationContext {
 public:
  // The model comes later, with RecreateCalibrationModel.
  explicit CCalibrationContext(QVL_ID owner);
  CCalibrationContext(const CCalibrationContext&) = delete;
  CCalibrationContext& operator=(const CCalibrationContext&) = delete;

  QVL_ID Id() const { return descriptor.contextId; }

  // Of the active table; null when it is empty.
  CalibrationPointRecord* LastRecord() { return activeRecords->empty() ? nullptr : &activeRecords->back(); }
  const CalibrationPointRecord* LastRecord() const {
    return activeRecords->empty() ? nullptr : &activeRecords->back();
  }

  // The calibration.
  CalibrationPointRecordTable displacementRecords;
  CalibrationPointRecordTable calibrationRecords;
  CalibrationPointRecordTable* activeRecords = &calibrationRecords;  // the one that the latest run added to
  std::unique_ptr<CCalibrationModel> model;
  CameraParameterRecord cameraParameters;
  ImageCalibrationDescriptor descriptor;
  AccumulateState accumulateState = AccumulateState::None;
  CTable1D<unsigned char> runSnapshot;  // the context's stream, during a displacement run

  // What is derived from it.
  bool axisFlipped = false;  // whether the world's axes are a mirror image of the pixel axes
  double pixelsPerUnitX = kNotSet;
  double pixelsPerUnitY = kNotSet;
  uint64_t errorValidityFlags = 0;  // the kinds of error that are current in the four tables
  CTable1D<ErrorSummary> recordPixelErrors;
  CTable1D<ErrorSummary> recordWorldErrors;
  ErrorSummary overallPixelErrors;
  ErrorSummary overallWorldErrors;
  WarpMapCache warpMapCache;

  // The camera's pose in the tool system, and its inverse.
  RigidPose linkPose;
  RigidPose inverseLinkPose;

  // Settings.
  QVL_ID ownerSystemId;
  CQVLString name;
  Switch toolLinkSetting = Switch::Enabled;
  Switch relativeAngleCcw;
  CoordinateSystemValue worldPointSystem = CoordinateSystemValue::Absolute;
  CoordinateSystemTargetSetting coordinateSystemTargetSetting = CoordinateSystemTargetSetting::Context;
  GridDetectionSettings gridSettings;
  Point2d userOffset;  // the corrected image's geometry with CorrectionMode::UserDefined
  Point2d userScale{1, 1};
  StoredSettings storedSettings;

  // The next change stamp. Images on any thread take theirs from it.
  std::atomic<int64_t> stampCounter{1};
};

// Gives the context an uncalibrated model of the mode, which must be a valid one.
void RecreateCalibrationModel(CCalibrationContext& context, CalibrationMode mode);

// Makes a new context one that is calibrated without points, and that the core does not know.
void InitPredefinedContext(CCalibrationContext& context, QVL_ID id, CalibrationMode mode);

// Leaves one record without points, which holds the current coordinate systems.
void ResetCalibrationPointRecords(CCalibrationContext& context);

inline int64_t NextChangeStamp(CCalibrationContext& context) { return context.stampCounter.fetch_add(1); }

// A new stamp from the context; kNoStamp for the default uniform calibration, and for any ID but a context's.
int64_t StampFromId(QVL_ID contextId);

inline void StampDescriptorVersion(ImageCalibrationDescriptor& descriptor) {
  descriptor.changeStamp = StampFromId(descriptor.contextId);
}

// Makes a descriptor name another context, among whose stamps its old one would mean something else.
inline void SetDescriptorContextId(ImageCalibrationDescriptor& descriptor, QVL_ID contextId) {
  descriptor.contextId = contextId;
  StampDescriptorVersion(descriptor);
}

inline bool CallModelUsesWarpLut(const CCalibrationContext& context) { return context.model->UsesWarpLut(); }

// To be called after a change to the coordinate systems of the context's descriptor, or of one of its images.
void MarkDescriptorChanged(CCalibrationContext& context, ImageCalibrationDescriptor& descriptor);

// To be called after a change to the intrinsics.
void InvalidateContextDescriptor(CCalibrationContext& context, ImageCalibrationDescriptor& descriptor);

// World units per pixel, and their ratio x / y. Without an estimate: kNotSet, or 1 before calibration.
double GetPixelScaleX(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor);
double GetPixelScaleY(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor);
double GetPixelAspectRatio(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor);

// The grid's hint angle as the user gives it, or kNoHint.
double GetContextAngleDegrees(const CCalibrationContext& context);
void SetContextAngleDegrees(CCalibrationContext& context, double degrees);

// Between the user's angles, counter-clockwise in the image, and rotations about +Z. It is its own inverse.
double ConvertAngleForImage(const CCalibrationContext& context, double degrees);

// The name's characters with their terminator, or 0 for no name. The copies write that many elements.
int64_t GetContextNameLength(const CCalibrationContext& context);
void CopyContextNameWide(const CCalibrationContext& context, char16_t* buffer);
void CopyContextNameNarrow(const CCalibrationContext& context, char* buffer);

// The tool link keeps the camera fixed in the tool system, while it is enabled and both are defined.

// Records where the camera now is in the tool system.
void CaptureToolLink(CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor);

// Makes the other of the two follow the system that moved, and marks the descriptor as changed in any case.
void PropagateToolLink(CCalibrationContext& context, ImageCalibrationDescriptor& descriptor,
                       CoordinateSystemValue moved);

void SetToolLinkSetting(CCalibrationContext& context, Switch setting);
void SetToolPosition(CCalibrationContext& context, Point3d position);

}  // namespace qvl::cal
