/*
 * Turns a context into tagged items of an exchange stream, or only measures them, depending on the
 * stream it is given. WriteContextStream writes the settings, state, name, camera parameters,
 * descriptor and records in turn, then the model's own data. The steps mostly report no result, so
 * success is decided once at the end, from the stream's state and a check that the context could
 * be loaded again. Values that a reader can work out for itself are in several places left out,
 * which ties these defaults to those of the reader.
 */
#include <algorithm>

#include "api/context/parameter_route.h"
#include "api/context/record_stream.h"
#include "persist/context/calibration_check.h"
#include "persist/context/context_items.h"
#include "persist/context/context_stream.h"
#include "persist/stream/stream_items.h"

namespace qvl::cal {
namespace {

void WriteSettings(CCalibrationContext& context, CExchangeStream& stream) {
  for (const SettingItem& item : kSettingItems) {
    const double value = InquireContextParameter(context, item.controlType);
    if (item.kind == SettingItem::Integer)
      WriteInteger(stream, static_cast<int64_t>(value), item.tag);
    else
      WriteDouble(stream, value, item.tag);
  }
}

void WriteState(const CCalibrationContext& context, CExchangeStream& stream) {
  const CCalibrationModel& model = *context.model;
  WriteInteger(stream, model.calibrated, ContextItem::Calibrated);
  WriteInteger(stream, static_cast<int64_t>(model.status), ContextItem::Status);
  WriteInteger(stream, static_cast<int64_t>(context.worldPointSystem), ContextItem::WorldPointSystem);
  WriteInteger(stream, static_cast<int64_t>(model.GetMode()), ContextItem::Mode);

  // Written only when it departs from what the status implies. The reader fills the gap with the
  // same function, so a change to ImpliesAccumulation also changes the meaning of streams without
  // this item.
  const bool accumulating = context.accumulateState == AccumulateState::Accumulating;
  if (accumulating != ImpliesAccumulation(model.status))
    WriteInteger(stream, accumulating, ContextItem::Accumulating);
}

void WriteName(const CCalibrationContext& context, CExchangeStream& stream) {
  WriteInteger(stream, GetContextNameLength(context), ContextItem::NameLength);
  if (!context.name.empty())
    WriteNarrowString(stream, context.name.ToUtf8(), ContextItem::Name);
}

void WriteCameraParameters(const CameraParameterRecord& parameters, CExchangeStream& stream) {
  for (const CameraItem& item : kCameraItems) {
    // Absence is the only sign of an unset value: no presence bits are stored, and the reader
    // clears a bit when an item is missing.
    if (parameters.Has(item.presence))
      WriteDouble(stream, parameters.*item.value, item.tag);
  }
}

void WriteDescriptor(const CCalibrationContext& context, CExchangeStream& stream) {
  const ImageCalibrationDescriptor& descriptor = context.descriptor;
  SaveCoordinateSystems(descriptor, stream, kSystemsTagBase, kOldSystemsTagBase, context.axisFlipped);

  // A new descriptor serves as the list of defaults. The reader starts from a new one as well, so
  // what is omitted here comes back equal.
  const ImageCalibrationDescriptor defaults;
  if (descriptor.imageOffsetX != defaults.imageOffsetX)
    WriteInteger(stream, descriptor.imageOffsetX, ContextItem::ImageOffsetX);
  if (descriptor.imageOffsetY != defaults.imageOffsetY)
    WriteInteger(stream, descriptor.imageOffsetY, ContextItem::ImageOffsetY);
  if (descriptor.zReference != defaults.zReference)
    WriteDouble(stream, descriptor.zReference, ContextItem::ZReference);
  if (descriptor.extraValue != defaults.extraValue)
    WriteDouble(stream, descriptor.extraValue, ContextItem::ExtraValue);
}

// Calibration records are kept even when empty, because the reader refuses a calibrated context
// that has no record at all. Displacement records can do without the empty ones.
enum class EmptyRecords { Keep, LeaveOut };

// The numbers have no gaps, since a reader stops at the first that is missing.
bool WriteRecords(const CalibrationPointRecordTable& records, EmptyRecords empty, CExchangeStream& stream,
                  int32_t tableTagBase) {
  // The reader takes no more than this many, as further tags would meet those of the first record.
  if (records.size() > kMostRecords)
    return false;
  // Counts the records written, not those visited. Of a full, an empty and another full record
  // under LeaveOut, the two full ones get the numbers 0 and 1.
  size_t index = 0;
  for (const CalibrationPointRecord& record : records) {
    if (record.source != RecordSource::Empty || empty == EmptyRecords::Keep)
      SavePointRecord(record, stream, RecordTagBase(tableTagBase, index++));
  }
  return true;
}

// A stream that no reader would take must not pass for a save, nor replace a good one.
bool CanBeRestored(const CCalibrationContext& context) {
  // Repeats conditions that the reader sets, so a condition added there belongs here too.
  const bool isCamera = context.model->calibrated && context.model->Supports3d();
  const auto isFinite = [&](CoordinateSystemValue system) {
    return IsFinite(context.descriptor.Pose(system));
  };
  return std::ranges::all_of(kStoredSystems, isFinite) &&
         (!isCamera || CanProject(context.cameraParameters)) &&
         IsSoundCalibration(context, context.descriptor);
}

}  // namespace

StreamFormat ContextStreamFormat(double version) { return {std::string(kContextTypeName), version}; }

std::optional<int64_t> WriteContextStream(CCalibrationContext& context, CExchangeStream& stream) {
  WriteTypeNameItem(stream, kContextTypeName, ContextItem::TypeName);
  WriteSettings(context, stream);
  WriteState(context, stream);
  WriteName(context, stream);
  WriteCameraParameters(context.cameraParameters, stream);
  WriteDescriptor(context, stream);
  // Too many records end this chain early, but the settings are still written below and the stream
  // is then marked as failed.
  const bool written =
      WriteRecords(context.calibrationRecords, EmptyRecords::Keep, stream, kCalibrationRecordsTagBase) &&
      WriteRecords(context.displacementRecords, EmptyRecords::LeaveOut, stream,
                   kDisplacementRecordsTagBase) &&
      SaveModelToStream(context.model.get(), context.model->calibrated, stream);
  context.model->SaveSettings(stream);

  // This applies to a size-only stream too, so measuring a context that could not be restored
  // fails just as saving it does.
  if (!written || stream.overflowed() || !CanBeRestored(context))
    stream.SetError(StreamError::BadLength);
  return stream.failed() ? std::nullopt : std::optional(stream.GetStreamSize());
}

}  // namespace qvl::cal
