// An absent item takes its default. One that is damaged, or values that make no calibration, fail the load.
#include <cmath>

#include "api/context/completion.h"
#include "api/context/parameter_route.h"
#include "api/context/record_stream.h"
#include "persist/context/calibration_check.h"
#include "persist/context/context_items.h"
#include "persist/context/context_stream.h"
#include "persist/stream/stream_items.h"

namespace qvl::cal {
namespace {

// What ReadContextStream must know before it touches the context. ReadState fills this only when
// every value in it has passed its check, so a stream with a bad state is refused while the
// context is still as it was.
struct StoredState {
  CalibrationMode mode;
  bool calibrated;
  CalibrationStatus status;
  bool accumulating;
  CoordinateSystemValue worldPointSystem;
};

bool IsContextStream(CExchangeStream& stream) {
  return CheckTypeNameItem(stream, kContextTypeName, ContextItem::TypeName);
}

// An absent item and a damaged one part ways here. Without an item the fallback is used as 0 or 1
// and so passes the test, while a stored 2 gives an empty result, which ReadState turns into a
// refusal.
std::optional<bool> ReadFlag(CExchangeStream& stream, ContextItem item, bool fallback) {
  const int64_t value = ReadInteger(stream, item).value_or(fallback);
  return value == 0 || value == 1 ? std::optional(value == 1) : std::nullopt;
}

std::optional<StoredState> ReadState(CExchangeStream& stream) {
  int64_t mode = ReadInteger(stream, ContextItem::Mode).value_or(Q_DEFAULT);
  // A missing mode and a stored Q_DEFAULT both end up as linear interpolation, so the mode check
  // below sees a concrete mode in either case.
  if (mode == Q_DEFAULT)
    mode = Q_LINEAR_INTERPOLATION;
  const std::optional<bool> calibrated = ReadFlag(stream, ContextItem::Calibrated, false);
  // Without a status the calibrated flag decides. A damaged flag does not equal true and gives the
  // uncalibrated status, which has no effect, since the check below refuses the load for the flag
  // itself.
  const int64_t storedStatus =
      ReadInteger(stream, ContextItem::Status)
          .value_or(calibrated == true ? Q_STATUS_CALIBRATED : Q_STATUS_NOT_CALIBRATED);
  const CalibrationStatus status{storedStatus};
  // The writer leaves this item out when the value is what the status implies. The fallback must
  // therefore come from the same ImpliesAccumulation, or a context saved without the item would
  // come back in the other state.
  const std::optional<bool> accumulating =
      ReadFlag(stream, ContextItem::Accumulating, ImpliesAccumulation(status));
  const CoordinateSystemValue system{
      ReadInteger(stream, ContextItem::WorldPointSystem).value_or(Q_ABSOLUTE_COORDINATE_SYSTEM)};

  if (!IsCalibrationMode(mode) || !calibrated || !IsCalibrationStatus(storedStatus) || !accumulating ||
      (system != CoordinateSystemValue::Absolute && !IsStoredSystem(system)))
    return std::nullopt;
  return StoredState{CalibrationMode{mode}, *calibrated, status, *accumulating, system};
}

// Where a setting that is stored as it stands goes, and what it is without an item.
struct StoredPlace {
  double* value;
  double absent;
};

StoredPlace PlaceOf(CCalibrationContext& context, int64_t controlType) {
  GridDetectionSettings& grid = context.gridSettings;
  // All types without a case of their own fall to the Y scale. A further setting marked Stored in
  // the table needs a case here, or its value would overwrite the user's Y scale.
  switch (controlType) {
    case Q_GRID_HINT_PIXEL_X: return {&grid.hintPixelX, kNoHint};
    case Q_GRID_HINT_PIXEL_Y: return {&grid.hintPixelY, kNoHint};
    case Q_USER_OFFSET_X: return {&context.userOffset.x, 0};
    case Q_USER_OFFSET_Y: return {&context.userOffset.y, 0};
    case Q_USER_SCALE_X: return {&context.userScale.x, 1};
    default: return {&context.userScale.y, 1};
  }
}

// An absent one takes the value that the context is made with. One that no control takes, and so no writer
// writes, is damage, which the check of the whole calibration refuses.
void StoreSetting(CCalibrationContext& context, const SettingItem& item, CExchangeStream& stream) {
  if (item.controlType == Q_TOOL_LINK) {
    context.toolLinkSetting = Switch{ReadInteger(stream, item.tag).value_or(Q_ENABLE)};
    return;
  }
  const StoredPlace place = PlaceOf(context, item.controlType);
  *place.value = ReadDouble(stream, item.tag).value_or(place.absent);
}

// A value that the control refuses is passed over, and the context keeps the one it had.
void ReadSettings(CCalibrationContext& context, CExchangeStream& stream) {
  // A stored setting goes straight to its field, and the others go through SetContextParameter, as
  // if the user had set them. For those an absent item passes the default value on, so the control
  // decides what the default means.
  for (const SettingItem& item : kSettingItems) {
    if (item.road == SettingItem::Stored) {
      StoreSetting(context, item, stream);
      continue;
    }
    const double value = item.kind == SettingItem::Integer
                             ? static_cast<double>(ReadInteger(stream, item.tag).value_or(Q_DEFAULT))
                             : ReadDouble(stream, item.tag).value_or(kDefaultValue);
    SetContextParameter(context, item.controlType, value);
  }
}

void ReadName(CCalibrationContext& context, CExchangeStream& stream) {
  // An empty optional compares as less than any number, so a missing length returns here just as a
  // length of 0 does.
  if (ReadInteger(stream, ContextItem::NameLength) < 1)
    return;
  if (const std::optional<std::string> name = ReadNarrowString(stream, ContextItem::Name))
    context.name.AssignNarrowString(name->c_str());
}

// Every value that is there is read. A presence bit that two values share needs both.
void ReadCameraParameters(CameraParameterRecord& parameters, CExchangeStream& stream) {
  // All bits are set before any value is read, and a missing value then clears its bit for good.
  // If each value found set the bit instead, a pair sharing one bit with only its second value
  // present would wrongly count as complete.
  for (const CameraItem& item : kCameraItems)
    parameters.Mark(item.presence);
  for (const CameraItem& item : kCameraItems) {
    if (!StreamDouble(stream, parameters.*item.value, item.tag))
      parameters.Unmark(item.presence);
  }
}

// Up to the first that is missing, or until the tags come round to the first record's again.
bool ReadRecords(CalibrationPointRecordTable& records, CExchangeStream& stream, int32_t tableTagBase) {
  for (size_t index = 0; index < kMostRecords; ++index) {
    CalibrationPointRecord record;
    // The index alone fixes the tags of a record. With records 0, 1 and 3 in the stream, the loop
    // ends at the missing 2 and record 3 is not read. A false return leaves the earlier records in
    // the table, so the caller must give up the load.
    const RecordRestoreStatus status = RestorePointRecord(record, stream, RecordTagBase(tableTagBase, index));
    if (status == RecordRestoreStatus::Absent)
      break;
    if (status == RecordRestoreStatus::Damaged || !HasFinitePoints(record))
      return false;
    records.push_back(std::move(record));
  }
  return true;
}

// The model is restored in the coordinate systems that it was calibrated in.
bool RestoreCalibration(CCalibrationContext& context, CExchangeStream& stream) {
  // Needs the model's settings, the camera parameters and the calibration records to be in the
  // context already, since the checks and the completion work from them.
  const CCalibrationModel& model = *context.model;
  const CalibrationPointRecord* const record = context.LastRecord();
  if (record == nullptr || (model.Supports3d() && !CanProject(context.cameraParameters)))
    return false;
  // Only a uniform calibration can be made without points.
  if (model.GetMode() != CalibrationMode::Uniform &&
      !model.HasEnoughPoints(record->pointCount, RunOperation::FullCalibration, record->hasWorldZ))
    return false;

  // The value read from the stream has to outlast the completion, so it is held here and put back
  // whatever the completion leaves in the field.
  const int64_t choice = context.storedSettings.choice2;
  context.descriptor.Block() = record->coordinateSystems;
  CompleteCalibration(context, RunOperation::FullCalibration, &stream);
  context.storedSettings.choice2 = choice;
  // The model may have brought a principal point of its own.
  return model.calibrated && IsFinite(context.cameraParameters.nominalPrincipalPoint);
}

// Has to run after RestoreCalibration, which overwrites the descriptor's systems with those of the
// last record and decides whether the model is calibrated. Run earlier, the systems read here
// would be lost and the test for a camera system would see an uncalibrated model.
bool ReadDescriptor(CCalibrationContext& context, CExchangeStream& stream) {
  ImageCalibrationDescriptor& descriptor = context.descriptor;
  // The writer omits each of these four when it equals the value in a new descriptor, so a missing
  // one is no error and the results of the calls are not used.
  StreamInteger(stream, descriptor.imageOffsetX, ContextItem::ImageOffsetX);
  StreamInteger(stream, descriptor.imageOffsetY, ContextItem::ImageOffsetY);
  StreamDouble(stream, descriptor.zReference, ContextItem::ZReference);
  StreamDouble(stream, descriptor.extraValue, ContextItem::ExtraValue);

  const bool needsCamera = context.model->calibrated && context.model->Supports3d();
  return HasValidImageOffsets(descriptor) &&
         LoadCoordinateSystems(descriptor, stream, kSystemsTagBase, kOldSystemsTagBase,
                               context.axisFlipped) &&
         (!needsCamera || descriptor.IsDefined(CoordinateSystemValue::Camera));
}

}  // namespace

void DiscardCalibration(CCalibrationContext& context, CalibrationMode mode) {
  context.calibrationRecords.clear();
  context.displacementRecords.clear();
  context.activeRecords = &context.calibrationRecords;
  context.accumulateState = AccumulateState::None;
  context.cameraParameters = {};
  context.axisFlipped = false;
  context.pixelsPerUnitX = context.pixelsPerUnitY = kNotSet;
  context.errorValidityFlags = 0;
  context.linkPose = context.inverseLinkPose = {};
  context.warpMapCache.ReleaseWarpMaps();

  // The ID is taken before the descriptor is emptied and then given to the new one, which is how
  // the context keeps its identity through a load.
  const QVL_ID id = context.Id();
  context.descriptor = {};
  SetDescriptorContextId(context.descriptor, id);
  context.model.reset();
  RecreateCalibrationModel(context, mode);
}

std::optional<int64_t> ReadContextStream(CCalibrationContext& context, CExchangeStream& stream) {
  if (stream.failed())
    return std::nullopt;
  const std::optional<StoredState> state = IsContextStream(stream) ? ReadState(stream) : std::nullopt;
  if (!state)
    return std::nullopt;

  // From here on a failure leaves the context partly rebuilt. The model has to exist before the
  // steps below, because RestoreSettings is called on it.
  DiscardCalibration(context, state->mode);
  ReadSettings(context, stream);
  ReadName(context, stream);
  ReadCameraParameters(context.cameraParameters, stream);
  context.worldPointSystem = state->worldPointSystem;

  // The chain stops at the first step that fails, and its order matters: each step may rely on
  // what the earlier ones restored. An uncalibrated context still gets its records back, but skips
  // the completion.
  const bool whole = context.model->RestoreSettings(stream) &&
                     ReadRecords(context.calibrationRecords, stream, kCalibrationRecordsTagBase) &&
                     (!state->calibrated || RestoreCalibration(context, stream)) &&
                     ReadRecords(context.displacementRecords, stream, kDisplacementRecordsTagBase) &&
                     ReadDescriptor(context, stream);
  if (!whole || stream.failed())
    return std::nullopt;

  if (!context.displacementRecords.empty())
    context.activeRecords = &context.displacementRecords;
  context.accumulateState = state->accumulating ? AccumulateState::Accumulating : AccumulateState::None;
  // Set after the completion, so that the stored status has the last word over whatever the
  // completion gave the model. The final check then sees the context as the caller will get it.
  context.model->status = state->status;
  CaptureToolLink(context, context.descriptor);
  MarkDescriptorChanged(context, context.descriptor);
  if (!IsSoundCalibration(context, context.descriptor))
    return std::nullopt;
  return stream.GetStreamSize();
}

// A context with a model is first rehearsed on a scratch context with the same owner, and the
// stream is read a second time only if that works. A context without a model has no calibration to
// protect and is read into directly.
std::optional<int64_t> LoadContextStream(CCalibrationContext& context, CExchangeStream& stream) {
  if (context.model) {
    CCalibrationContext scratch(context.ownerSystemId);
    if (!ReadContextStream(scratch, stream))
      return std::nullopt;
  }
  return ReadContextStream(context, stream);
}

std::optional<CalibrationMode> ReadStoredMode(CExchangeStream& stream) {
  const int64_t mode = IsContextStream(stream) ? ReadInteger(stream, ContextItem::Mode).value_or(0) : 0;
  return IsCalibrationMode(mode) ? std::optional(CalibrationMode{mode}) : std::nullopt;
}

}  // namespace qvl::cal
