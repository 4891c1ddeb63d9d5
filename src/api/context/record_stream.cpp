/*
 * Writes calibration point records and coordinate systems to a stream as tagged items, and
 * rebuilds them from it. RecordItems handles one record, with tags counted from a base. Its
 * Restore reads the count and source first, because they decide which grid, fiducial and point
 * items are expected. Coordinate systems have two forms, chosen by the stream's version: arrays of
 * twelve pose values, or for older streams two translations and sometimes an angle. A record
 * reported as Damaged may already be partly overwritten.
 */
#include "api/context/record_stream.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "numeric/vector.h"
#include "persist/stream/stream_items.h"
#include "persist/stream/stream_sequences.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;

constexpr size_t kPoseValueCount = 12;  // [R t], row by row

// Of streams before 9.0. A translation is three items, x first.
enum class OldSystemItem : int32_t { ToolTranslation = 10, RelativeTranslation = 13, RelativeAngle = 16 };

// These numbers are part of the stored format. Changing one makes existing streams lose that item,
// and a new item needs a number that is still free.
enum class RecordItem : int32_t {
  OffsetX = 3,
  OffsetY = 4,
  OffsetZ = 5,
  RowCount = 6,
  ColumnCount = 7,
  RowSpacing = 8,
  ColumnSpacing = 9,
  GridType = 33,
  PointCount = 40,
  PixelX = 41,
  PixelY = 42,
  WorldX = 43,
  WorldY = 44,
  Source = 60,
  WorldPointSystem = 61,
  ImageSizeY = 63,
  ImageSizeX = 64,
  WorldZ = 71,
  Unit = 91,
  FiducialType = 92,
  FiducialOutline = 93,
  FiducialFlag = 94,
  FiducialText = 95,
};

// Added to the record's own base, and then the system's value is added, which keeps the poses away
// from the items above.
constexpr int32_t kRecordSystemsTagBase = 4096;
// Puts the tool translation at 34 to 36 and the relative one at 37 to 39, between GridType and
// PointCount. An angle would fall on 40, the number of PointCount, and is not stored with this
// base.
constexpr int32_t kRecordOldSystemsTagBase = 24;

int32_t OldTag(int32_t base, OldSystemItem item) { return base + static_cast<int32_t>(item); }

void WriteTranslation(CExchangeStream& stream, Point3d translation, int32_t tag) {
  WriteDouble(stream, translation.x, tag);
  WriteDouble(stream, translation.y, tag + 1);
  WriteDouble(stream, translation.z, tag + 2);
}

// A missing coordinate counts as 0, so an absent translation is no translation.
Point3d ReadTranslation(CExchangeStream& stream, int32_t tag) {
  return {ReadDouble(stream, tag).value_or(0), ReadDouble(stream, tag + 1).value_or(0),
          ReadDouble(stream, tag + 2).value_or(0)};
}

// Keeps only the tool translation and the relative system's translation, plus its angle when the
// base is 0. Any other rotation is not written.
void SaveOldSystems(const CoordinateSystemBlock& block, CExchangeStream& stream, int32_t base,
                    bool axisFlipped) {
  const TranslationAndAngle relative = GetPoseTranslationAndAngle(block.Pose(Relative));
  WriteTranslation(stream, GetPoseTranslation(block), OldTag(base, OldSystemItem::ToolTranslation));
  WriteTranslation(stream, relative.translation, OldTag(base, OldSystemItem::RelativeTranslation));
  // The angle is reversed unless the axis is flipped, and LoadOldSystems reverses it under the
  // same condition. Both must change together, or a saved angle comes back with the wrong sense.
  if (base == 0)
    WriteDouble(stream, axisFlipped ? relative.angle : ReverseAngle(relative.angle),
                OldSystemItem::RelativeAngle);
}

bool LoadOldSystems(CoordinateSystemBlock& block, CExchangeStream& stream, int32_t base, bool axisFlipped) {
  const Point3d tool = ReadTranslation(stream, OldTag(base, OldSystemItem::ToolTranslation));
  const Point3d origin = ReadTranslation(stream, OldTag(base, OldSystemItem::RelativeTranslation));
  const double angle = base == 0 ? ReadDouble(stream, OldSystemItem::RelativeAngle).value_or(0) : 0;
  // The block is reset before the values are tested, so a failure leaves the initial systems and
  // not the previous contents.
  block = {.definedSystems = CoordinateSystemBlock::kInitialSystems};
  if (!IsFinite(tool) || !IsFinite(origin) || !std::isfinite(angle))
    return false;
  SetPoseToTranslation(block, tool);
  SetRelativeSystemFromTranslationAndAngle(block, {origin, axisFlipped ? angle : ReverseAngle(angle)});
  return true;
}

// The items of one record.
class RecordItems {
 public:
  // Keeps a reference to the stream, which must outlive this object.
  RecordItems(CExchangeStream& stream, StreamTag tagBase) : stream_(stream), tagBase_(tagBase) {}

  void Save(const CalibrationPointRecord& record) {
    WriteInteger(stream_, record.pointCount, Tag(RecordItem::PointCount));
    WriteInteger(stream_, record.imageSizeX, Tag(RecordItem::ImageSizeX));
    WriteInteger(stream_, record.imageSizeY, Tag(RecordItem::ImageSizeY));
    WriteInteger(stream_, static_cast<int64_t>(record.source), Tag(RecordItem::Source));
    // The source decides which groups of items follow, and Restore makes the same choices from the
    // stored source. A group written under another condition would be ignored or missed there.
    if (record.source == RecordSource::Grid) {
      SaveGrid(record);
      SaveFiducial(record);
    }
    if (record.source != RecordSource::Empty)
      SavePoints(record);
    // The last argument only affects the angle of old streams, which this old base leaves out.
    SaveCoordinateSystems(record.coordinateSystems, stream_, tagBase_ + kRecordSystemsTagBase,
                          kRecordOldSystemsTagBase, false);
  }

  // A record is recognised by its count. If that is missing from a sound stream, there is no
  // record at this base, which is Absent and not an error.
  RecordRestoreStatus Restore(CalibrationPointRecord& record) {
    const std::optional<int64_t> count = Integer(RecordItem::PointCount);
    if (!count)
      return stream_.failed() ? RecordRestoreStatus::Damaged : RecordRestoreStatus::Absent;
    // Must come first: the grid and the points are both read according to the source.
    RestoreSourceAndSize(record, *count);
    // Stops at the first part that fails, so an incomplete grid means that points and coordinate
    // systems are not read.
    const bool whole =
        RestoreGrid(record) && RestorePoints(record, *count) &&
        LoadCoordinateSystems(record.coordinateSystems, stream_, tagBase_ + kRecordSystemsTagBase,
                              kRecordOldSystemsTagBase, false);
    // Asked again at the end, because a stream that failed on the way may have looked like missing
    // optional items.
    return whole && !stream_.failed() ? RecordRestoreStatus::Restored : RecordRestoreStatus::Damaged;
  }

 private:
  StreamTag Tag(RecordItem item) const { return tagBase_ + item; }
  std::optional<int64_t> Integer(RecordItem item) { return ReadInteger(stream_, Tag(item)); }
  // A missing array reads as empty. RestorePoints then refuses it through the length, unless the
  // count is 0.
  std::vector<double> Array(RecordItem item) {
    return ReadDoubleArray(stream_, Tag(item)).value_or(std::vector<double>());
  }

  void SaveGrid(const GridParameters& grid) {
    WriteDouble(stream_, grid.gridOffsetX, Tag(RecordItem::OffsetX));
    WriteDouble(stream_, grid.gridOffsetY, Tag(RecordItem::OffsetY));
    WriteDouble(stream_, grid.gridOffsetZ, Tag(RecordItem::OffsetZ));
    WriteInteger(stream_, grid.rowCount, Tag(RecordItem::RowCount));
    WriteInteger(stream_, grid.columnCount, Tag(RecordItem::ColumnCount));
    // Stored without its sign, since RestoreGrid passes it through the control, which refuses a
    // negative spacing and would leave the default.
    WriteDouble(stream_, std::abs(grid.rowSpacing), Tag(RecordItem::RowSpacing));
    WriteDouble(stream_, grid.columnSpacing, Tag(RecordItem::ColumnSpacing));
    WriteInteger(stream_, static_cast<int64_t>(grid.gridType), Tag(RecordItem::GridType));
  }

  void SaveFiducial(const GridParameters& grid) {
    WriteInteger(stream_, grid.unitCode, Tag(RecordItem::Unit));
    WriteInteger(stream_, static_cast<int64_t>(grid.fiducialType), Tag(RecordItem::FiducialType));
    // RestoreFiducial stops at the same place, so these two items are all there is without a
    // fiducial.
    if (grid.fiducialType == FiducialType::None)
      return;
    WriteInteger(stream_, grid.fiducialValue, Tag(RecordItem::FiducialFlag));
    WriteDoubleArray(stream_, grid.fiducialValues, Tag(RecordItem::FiducialOutline));
    WriteString(stream_, grid.fiducialText, Tag(RecordItem::FiducialText));
  }

  void SavePoints(const CalibrationPointRecord& record) {
    WriteInteger(stream_, static_cast<int64_t>(record.worldPointSystem), Tag(RecordItem::WorldPointSystem));
    WriteDoubleArray(stream_, CopyCoordinates(record.pixelPoints, &Point2d::x), Tag(RecordItem::PixelX));
    WriteDoubleArray(stream_, CopyCoordinates(record.pixelPoints, &Point2d::y), Tag(RecordItem::PixelY));
    WriteDoubleArray(stream_, CopyCoordinates(record.worldPoints, &Point2d::x), Tag(RecordItem::WorldX));
    WriteDoubleArray(stream_, CopyCoordinates(record.worldPoints, &Point2d::y), Tag(RecordItem::WorldY));
    // Leaving the item out is how the stream says that no z was given; the zeros are filled in
    // again on restoring.
    if (record.hasWorldZ)
      WriteDoubleArray(stream_, record.worldZ, Tag(RecordItem::WorldZ));
  }

  // Streams from before there were point lists don't say where the points came from. The source is kept in
  // 32 bits, as it always was.
  void RestoreSourceAndSize(CalibrationPointRecord& record, int64_t count) {
    // Nine points without a stored source are therefore taken for a grid.
    const RecordSource implied = count != 0 ? RecordSource::Grid : RecordSource::Empty;
    const int64_t source = Integer(RecordItem::Source).value_or(static_cast<int64_t>(implied));
    // A number without an enumerator is kept. Such a record is read like a point list, with no
    // grid items, and StorePointList leaves its source alone if there are points.
    record.source = static_cast<RecordSource>(static_cast<int32_t>(source));
    record.imageSizeX = Integer(RecordItem::ImageSizeX).value_or(Q_DEFAULT);
    record.imageSizeY = Integer(RecordItem::ImageSizeY).value_or(Q_DEFAULT);
  }

  // The values pass the checks of a control; one that fails them, or is missing, leaves the default. Every
  // item is read, though a missing one makes the record incomplete.
  bool RestoreGrid(CalibrationPointRecord& record) {
    // Done for every source, so that no grid description survives from the record's earlier
    // contents.
    ResetGridParameters(record);
    if (record.source != RecordSource::Grid)
      return true;
    bool complete = true;
    const auto set = [&](int64_t type, auto stored) {
      // A refused value is not counted as missing: a stored row count of -4 leaves the default 3,
      // and the grid is still complete.
      if (stored)
        DispatchPointRecordParameter(record, ParameterRequest::Setting(type, static_cast<double>(*stored)));
      complete = complete && stored.has_value();
    };
    set(Q_RECORD_OFFSET_X, ReadDouble(stream_, Tag(RecordItem::OffsetX)));
    set(Q_RECORD_OFFSET_Y, ReadDouble(stream_, Tag(RecordItem::OffsetY)));
    set(Q_RECORD_OFFSET_Z, ReadDouble(stream_, Tag(RecordItem::OffsetZ)));
    set(Q_RECORD_ROWS, Integer(RecordItem::RowCount));
    set(Q_RECORD_COLUMNS, Integer(RecordItem::ColumnCount));
    set(Q_RECORD_ROW_SPACING, ReadDouble(stream_, Tag(RecordItem::RowSpacing)));
    set(Q_RECORD_COLUMN_SPACING, ReadDouble(stream_, Tag(RecordItem::ColumnSpacing)));
    set(Q_RECORD_GRID_TYPE, Integer(RecordItem::GridType));
    // Missing fiducial items have no influence on whether the grid is complete.
    RestoreFiducial(record);
    return complete;
  }

  void RestoreFiducial(CalibrationPointRecord& record) {
    record.unitCode = Integer(RecordItem::Unit).value_or(Q_UNKNOWN);
    record.fiducialType = static_cast<FiducialType>(Integer(RecordItem::FiducialType).value_or(Q_NONE));
    ClearFiducial(record);
    if (record.fiducialType == FiducialType::None)
      return;
    StreamInteger(stream_, record.fiducialValue, Tag(RecordItem::FiducialFlag));
    StreamDoubleTable(stream_, record.fiducialValues, Tag(RecordItem::FiducialOutline));
    StreamString(stream_, record.fiducialText, Tag(RecordItem::FiducialText));
  }

  // A record without a source has no points, and must not claim any.
  bool RestorePoints(CalibrationPointRecord& record, int64_t count) {
    // A stored count of 4 with an empty source makes the whole record Damaged.
    if (record.source == RecordSource::Empty)
      return count == 0;
    record.worldPointSystem = static_cast<CoordinateSystemValue>(
        Integer(RecordItem::WorldPointSystem).value_or(Q_ABSOLUTE_COORDINATE_SYSTEM));

    // StorePointList is given these by position below, so the order matters.
    const std::array lists = {Array(RecordItem::PixelX), Array(RecordItem::PixelY), Array(RecordItem::WorldX),
                              Array(RecordItem::WorldY)};
    const std::vector<double> worldZ = Array(RecordItem::WorldZ);
    const auto isComplete = [&](const std::vector<double>& list) { return std::ssize(list) == count; };
    // Each list must match the count exactly, because StorePointList indexes all of them up to it.
    // A negative count matches no list and is refused here too.
    if (!std::ranges::all_of(lists, isComplete) || !(worldZ.empty() || isComplete(worldZ)))
      return false;
    // A count of 0 gets this far with empty lists, and the record is then marked empty, even if
    // its source was a grid.
    StorePointList(record, count, lists[0].data(), lists[1].data(), lists[2].data(), lists[3].data(),
                   worldZ.empty() ? nullptr : worldZ.data());
    return true;
  }

  CExchangeStream& stream_;
  StreamTag tagBase_;
};

}  // namespace

void SaveCoordinateSystems(const CoordinateSystemBlock& block, CExchangeStream& stream, StreamTag tagBase,
                           int32_t oldTagBase, bool axisFlipped) {
  if (stream.version() < kStreamVersion9)
    return SaveOldSystems(block, stream, oldTagBase, axisFlipped);
  for (const CoordinateSystemValue system : kStoredSystems) {
    // Undefined systems are left out, and LoadCoordinateSystems takes a missing item as undefined.
    if (block.IsDefined(system)) {
      const Matrix4x4 matrix = PoseToMatrix4x4(block.Pose(system));
      // The first three rows of the matrix; the fourth is the same for every rigid pose and need
      // not be stored.
      WriteDoubleArray(stream, std::span(matrix).first(kPoseValueCount), tagBase + system);
    }
  }
}

bool LoadCoordinateSystems(CoordinateSystemBlock& block, CExchangeStream& stream, StreamTag tagBase,
                           int32_t oldTagBase, bool axisFlipped) {
  if (stream.version() < kStreamVersion9)
    return LoadOldSystems(block, stream, oldTagBase, axisFlipped);
  bool allSound = true;
  // Forgets all previous systems, so only those found in the stream end up defined.
  block = {};
  for (const CoordinateSystemValue system : kStoredSystems) {
    const auto values = ReadDoubleArray(stream, tagBase + system);
    // A missing array, or one of another length, just leaves the system undefined and is not
    // reported as damage.
    if (!values || values->size() != kPoseValueCount)
      continue;
    // The drift of a rotation that was stored is mended; anything further from one is damage.
    RigidPose pose = PoseFromMatrix3x4(std::span(*values).first<kPoseValueCount>(), false);
    if (AreAllFinite(*values) && IsOrthonormal(pose.rotation)) {
      OrthonormalizeIfNeeded(pose);
      block.SetPose(system, pose);
      block.Define(system);
    } else {
      // The damaged system stays undefined while the rest are still read, so the block is usable
      // in part even when the result is false.
      allSound = false;
    }
  }
  return allSound;
}

// Writes nothing to a stream that has already failed. True only says that writing was begun on a
// sound stream; a failure during it shows in the stream itself.
bool SavePointRecord(const CalibrationPointRecord& record, CExchangeStream& stream, StreamTag tagBase) {
  if (stream.failed())
    return false;
  RecordItems(stream, tagBase).Save(record);
  return true;
}

RecordRestoreStatus RestorePointRecord(CalibrationPointRecord& record, CExchangeStream& stream,
                                       StreamTag tagBase) {
  return RecordItems(stream, tagBase).Restore(record);
}

}  // namespace qvl::cal
