/*
 * Turns a calibration descriptor into flat bytes and back, in one of the layouts of a single
 * table. Writing picks the layout by version, reading by the leading tag, and a cursor then copies
 * the fields one after another without padding. Each write function and its read function must
 * therefore name the same fields, in the same types and order. The cursor checks no bounds, so the
 * public functions compare the record's length with the layout's size before using it.
 */
#include "api/context/descriptor_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "api/context/context.h"
#include "numeric/vector.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;

static_assert(std::endian::native == std::endian::little, "Records are little-endian.");

struct RecordLayout {
  double firstVersion;
  uint64_t tag;  // begins and ends the record
  // How many leading entries of kStoredSystems have a place. A place takes 128 bytes, the
  // difference between 608 and 480.
  size_t storedSystems;
  bool hasDepthAndAngle;
  // In bytes, and equal to what the write functions emit. The latest adds up to 632: 32 for tag,
  // ID, stamp and flag, 32 for scales and offsets, 24 for depth and angle, 16 for image offsets, 8
  // + 4 * 128 for the systems, 8 for the closing tag.
  int64_t size;

  bool IsTagged() const { return tag != 0; }
};

// The latest first.
constexpr std::array<RecordLayout, 4> kLayouts = {{
    {9.2, 0xDE8EE0244C3A3A78, 4, true, GetCurrentRecordSize()},
    {9.1, 0x4D682A868BC0594E, 4, false, 608},
    {9.0, 0xF481D3A6EB290125, 3, false, 480},
    {7.5, 0, 0, false, 104},
}};

// The search stops before the last entry, so what matches nothing gets the oldest layout: version
// 7.0 as well as an unknown tag. Version 9.15 gets the layout of 9.1.
template <class Predicate>
const RecordLayout& FindLayout(Predicate matches) {
  return *std::find_if(kLayouts.begin(), kLayouts.end() - 1, matches);
}

// Q_DEFAULT, as a number, is later than every version.
const RecordLayout& LayoutOfVersion(double version) {
  return FindLayout([&](const RecordLayout& layout) { return version >= layout.firstVersion; });
}

// Fewer than 8 bytes leave the tag 0, which selects the untagged layout. An untagged record starts
// with a 32-bit ID and a flag of 0 or 1, so its first 8 bytes, such as 0x0000000100000005 for ID
// 5, differ from every tag.
const RecordLayout& LayoutOfRecord(std::span<const std::byte> record) {
  uint64_t tag = 0;
  if (record.size() >= sizeof tag)
    std::memcpy(&tag, record.data(), sizeof tag);
  return FindLayout([&](const RecordLayout& layout) { return tag == layout.tag; });
}

// A cursor over a record whose size has been checked. One over constant bytes can only read.
template <class Byte>
class CDescriptorPacker {
 public:
  explicit CDescriptorPacker(std::span<Byte> record) : cursor_(record.data()) {}

  // A field is as wide as its argument's type, so callers convert flags and IDs to the width that
  // the layout has. The comma fold keeps the arguments' order.
  template <class... Fields>
  void Write(Fields... fields) {
    ((std::memcpy(cursor_, &fields, sizeof fields), cursor_ += sizeof fields), ...);
  }

  template <class Field>
  Field Read() {
    Field field;
    std::memcpy(&field, cursor_, sizeof field);
    cursor_ += sizeof field;
    return field;
  }

 private:
  Byte* cursor_;
};

using RecordWriter = CDescriptorPacker<std::byte>;
using RecordReader = CDescriptorPacker<const std::byte>;

void WriteScalesAndOffsets(RecordWriter& writer, const ImageCalibrationDescriptor& descriptor) {
  // The record holds pixels per world unit, the reciprocal of the field: a scale of 0.5 is stored
  // as 2.
  writer.Write(1 / descriptor.scaleX, 1 / descriptor.scaleY, descriptor.offsetX, descriptor.offsetY);
}

void ReadScalesAndOffsets(RecordReader& reader, ImageCalibrationDescriptor& descriptor) {
  descriptor.scaleX = 1 / reader.Read<double>();
  descriptor.scaleY = 1 / reader.Read<double>();
  descriptor.offsetX = reader.Read<double>();
  descriptor.offsetY = reader.Read<double>();
}

// The defined systems follow each other without gaps; the places of the others remain at the block's end.
void WriteCoordinateSystemBlock(RecordWriter& writer, const CoordinateSystemBlock& block, size_t places) {
  writer.Write(block.definedSystems);
  // Counts the places still to fill, so that the block keeps its size however many systems are
  // defined. With four places and two defined systems, two poses and two fillers are written.
  size_t unused = places;
  for (const CoordinateSystemValue system : std::span(kStoredSystems).first(places)) {
    if (block.IsDefined(system)) {
      writer.Write(PoseToMatrix4x4(block.Pose(system)));
      --unused;
    }
  }
  for (; unused > 0; --unused)
    writer.Write(Matrix4x4{});
}

void ReadCoordinateSystemBlock(RecordReader& reader, CoordinateSystemBlock& block, size_t places) {
  // The mask must be read first: it decides which systems have a matrix here, and an undefined one
  // must not consume any.
  block.definedSystems = reader.Read<uint64_t>();
  for (const CoordinateSystemValue system : std::span(kStoredSystems).first(places)) {
    if (block.IsDefined(system))
      block.SetPose(system, PoseFromMatrix4x4(reader.Read<Matrix4x4>(), /*orthonormalize=*/false));
    else
      block.ResetPose(system);
  }
}

void WriteTagged(RecordWriter writer, const ImageCalibrationDescriptor& descriptor,
                 const RecordLayout& layout) {
  writer.Write(layout.tag, descriptor.contextId, descriptor.changeStamp,
               int64_t{descriptor.constantPixelSize});
  WriteScalesAndOffsets(writer, descriptor);
  if (layout.hasDepthAndAngle)
    writer.Write(descriptor.zReference, descriptor.extraValue, descriptor.angle);
  writer.Write(descriptor.imageOffsetX, descriptor.imageOffsetY);
  WriteCoordinateSystemBlock(writer, descriptor, layout.storedSystems);
  writer.Write(layout.tag);
}

void ReadTagged(RecordReader reader, ImageCalibrationDescriptor& descriptor, const RecordLayout& layout) {
  reader.Read<uint64_t>();  // the tag
  descriptor.contextId = reader.Read<QVL_ID>();
  descriptor.changeStamp = reader.Read<int64_t>();
  descriptor.constantPixelSize = reader.Read<int64_t>() != 0;
  ReadScalesAndOffsets(reader, descriptor);
  if (layout.hasDepthAndAngle) {
    descriptor.zReference = reader.Read<double>();
    descriptor.extraValue = reader.Read<double>();
    descriptor.angle = reader.Read<double>();
  }
  descriptor.imageOffsetX = reader.Read<int64_t>();
  descriptor.imageOffsetY = reader.Read<int64_t>();
  // This comes last because the cursor stops after the defined matrices, not at the block's end.
  ReadCoordinateSystemBlock(reader, descriptor, layout.storedSystems);
}

void WriteUntagged(RecordWriter writer, const ImageCalibrationDescriptor& descriptor) {
  const TranslationAndAngle relative = GetPoseTranslationAndAngle(descriptor.Pose(Relative));
  writer.Write(static_cast<int32_t>(descriptor.contextId), int32_t{descriptor.constantPixelSize});
  writer.Write(GetPoseTranslation(descriptor), relative.translation, -relative.angle);
  WriteScalesAndOffsets(writer, descriptor);
  writer.Write(static_cast<int32_t>(descriptor.imageOffsetX), static_cast<int32_t>(descriptor.imageOffsetY));
}

void ReadUntagged(RecordReader reader, ImageCalibrationDescriptor& descriptor) {
  descriptor.contextId = reader.Read<int32_t>();
  descriptor.constantPixelSize = reader.Read<int32_t>() != 0;
  descriptor.definedSystems = CoordinateSystemBlock::kInitialSystems;
  SetPoseToTranslation(descriptor, reader.Read<Point3d>());
  // The braces matter: they evaluate the two reads from left to right, which the arguments of a
  // plain call would not promise. The angle changes sign here as in WriteUntagged.
  SetRelativeSystemFromTranslationAndAngle(descriptor, {reader.Read<Point3d>(), -reader.Read<double>()});
  ReadScalesAndOffsets(reader, descriptor);
  descriptor.imageOffsetX = reader.Read<int32_t>();
  descriptor.imageOffsetY = reader.Read<int32_t>();
}

// Overwrites the front of a record in place: 24 bytes of a tagged one, including the same tag
// because the cursor starts there, or the first 4 of an untagged one, which holds no stamp.
void WriteRecordContextIdAndStamp(RecordWriter writer, QVL_ID contextId, const RecordLayout& layout) {
  if (layout.IsTagged())
    writer.Write(layout.tag, contextId, StampFromId(contextId));
  else
    writer.Write(static_cast<int32_t>(contextId));
}

// A pose is kept as it was stored, so it must be one as it stands.
bool IsUsable(const ImageCalibrationDescriptor& descriptor) {
  const auto isSound = [](const PosePair& pair) {
    return IsFinite(pair.pose) && IsOrthonormal(pair.pose.rotation);
  };
  return HasValidImageOffsets(descriptor) && AreAllFinite(ElementsOf(descriptor.planarTransform)) &&
         AreAllFinite(ElementsOf(descriptor.inversePlanarTransform)) &&
         std::ranges::all_of(descriptor.systems, isSound);
}

}  // namespace

int64_t GetDescriptorRecordSize(double version) { return LayoutOfVersion(version).size; }

int64_t GetStoredRecordSize(std::span<const std::byte> record) { return LayoutOfRecord(record).size; }

bool WriteDescriptorRecord(const ImageCalibrationDescriptor& descriptor, std::span<std::byte> record,
                           double version) {
  const RecordLayout& layout = LayoutOfVersion(version);
  if (std::ssize(record) < layout.size)
    return false;
  if (layout.IsTagged())
    WriteTagged(RecordWriter(record), descriptor, layout);
  else
    WriteUntagged(RecordWriter(record), descriptor);
  return true;
}

bool ReadDescriptorRecord(ImageCalibrationDescriptor& descriptor, std::span<const std::byte> record) {
  const RecordLayout& layout = LayoutOfRecord(record);
  if (std::ssize(record) < layout.size)
    return false;

  // What the layout lacks takes its default, but for the systems that it has no place for, and for the stamp
  // that the oldest layout does not hold.
  ImageCalibrationDescriptor read = descriptor;
  InitImageCalibrationDescriptor(read);
  if (layout.IsTagged()) {
    ReadTagged(RecordReader(record), read, layout);
  } else {
    ReadUntagged(RecordReader(record), read);
    read.changeStamp = descriptor.changeStamp;
  }
  // The record holds no planar transforms, so they are derived before IsUsable looks at them.
  UpdateDescriptorTransform(read);
  if (!IsUsable(read))
    return false;
  // All reading went into a copy, so a failure above leaves the caller's descriptor untouched.
  descriptor = read;
  return true;
}

bool SetRecordContextId(std::span<std::byte> record, QVL_ID contextId) {
  const RecordLayout& layout = LayoutOfRecord(record);
  if (std::ssize(record) < layout.size)
    return false;
  WriteRecordContextIdAndStamp(RecordWriter(record), contextId, layout);
  return true;
}

}  // namespace qvl::cal
