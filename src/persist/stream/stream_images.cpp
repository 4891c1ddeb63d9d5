#include "persist/stream/stream_images.h"

#include <vector>

#include "platform/core/buffer_copy.h"
#include "platform/core/calibration_service.h"

namespace qvl::cal {
namespace {

constexpr int64_t kBufferFormat = 4;
constexpr int64_t kBufferFieldCount = 8;
constexpr uint32_t kCalibrationMarker = 0x20400000;

// Before version 9.0 these bits stood for Q_SIGNED and Q_ARRAY.
constexpr uint32_t kFormerSignedBit = 0x80000000;
constexpr uint32_t kFormerArrayBit = 0x10000000;

struct BufferFields {
  int64_t format = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t bands = 0;
  int64_t bitDepth = 0;
  int64_t dataType = 0;
  int64_t attribute = 0;
  int64_t byteCount = 0;
};

constexpr uint32_t ReplaceBit(uint32_t word, uint32_t bit, uint32_t replacement) {
  return (word & bit) != 0 ? (word & ~bit) | replacement : word;
}

// Bands follow one another. Binary samples lie eight to a byte, the first in its lowest bit.
int64_t BandBytes(int64_t sampleCount, core::SampleType type) {
  return (sampleCount * core::BitDepth(type) + 7) / 8;
}

std::vector<uint8_t> PackSamples(const core::ImageBufferInfo& buffer) {
  const int64_t perBand = buffer.width * buffer.height;
  std::vector<uint8_t> samples(perBand * buffer.bands * core::BytesPerSample(buffer.type));
  core::ReadSamples(buffer, samples.data(), core::BandLayout::Planar);
  if (buffer.type != core::SampleType::Binary)
    return samples;

  const int64_t bandBytes = BandBytes(perBand, buffer.type);
  std::vector<uint8_t> bits(bandBytes * buffer.bands);
  for (int64_t band = 0; band < buffer.bands; ++band) {
    for (int64_t i = 0; i < perBand; ++i)
      bits[band * bandBytes + i / 8] |= (samples[band * perBand + i] != 0) << i % 8;
  }
  return bits;
}

void UnpackSamples(const std::vector<uint8_t>& packed, const core::ImageBufferInfo& buffer) {
  if (buffer.type != core::SampleType::Binary)
    return core::WriteSamples(buffer, packed.data(), core::BandLayout::Planar);

  const int64_t perBand = buffer.width * buffer.height;
  const int64_t bandBytes = BandBytes(perBand, buffer.type);
  std::vector<uint8_t> samples(perBand * buffer.bands);
  for (int64_t band = 0; band < buffer.bands; ++band) {
    for (int64_t i = 0; i < perBand; ++i)
      samples[band * perBand + i] = packed[band * bandBytes + i / 8] >> i % 8 & 1;
  }
  core::WriteSamples(buffer, samples.data(), core::BandLayout::Planar);
}

bool WriteBuffer(CExchangeStream& stream, QVL_ID id, StreamTag tag, StreamDirection direction) {
  BufferFields fields;
  std::vector<uint8_t> packed;
  if (const core::ImageBufferInfo* buffer = core::FindBuffer(id)) {
    fields = {kBufferFormat,
              buffer->width,
              buffer->height,
              buffer->bands,
              core::BitDepth(buffer->type),
              static_cast<int64_t>(buffer->type) & Q_FLOAT,
              static_cast<int64_t>(buffer->kind),
              BandBytes(buffer->width * buffer->height, buffer->type) * buffer->bands};
    if (stream.Resolve(direction) == StreamDirection::Write)
      packed = PackSamples(*buffer);
  } else if (id != Q_NULL) {
    return false;
  }
  if (stream.version() < kStreamVersion9) {
    fields.dataType = ReplaceBit(fields.dataType, Q_SIGNED, kFormerSignedBit);
    fields.attribute = ReplaceBit(fields.attribute, Q_ARRAY, kFormerArrayBit);
  }
  return stream.WriteItem(tag,
                          {fields.format, fields.width, fields.height, fields.bands, fields.bitDepth,
                           fields.dataType, fields.attribute, fields.byteCount},
                          packed.data(), fields.byteCount, direction);
}

std::optional<BufferFields> ReadBufferFields(CExchangeStream& stream, int64_t length) {
  const int64_t dataLength = length - kBufferFieldCount * stream.fieldWidth();
  if (dataLength < 0)
    return std::nullopt;
  const auto next = [&] { return stream.ReadField().value_or(0); };
  BufferFields fields = {next(), next(), next(), next(), next(), next(), next(), next()};
  if (stream.failed() || fields.byteCount < 0 || fields.byteCount > dataLength)
    return std::nullopt;
  fields.dataType = ReplaceBit(fields.dataType, kFormerSignedBit, Q_SIGNED);
  fields.attribute = ReplaceBit(fields.attribute, kFormerArrayBit, Q_ARRAY);
  return fields;
}

// Empty unless the shape accounts for exactly the bytes that came with it.
std::optional<core::SampleType> CheckedSampleType(const BufferFields& fields) {
  const std::optional<core::SampleType> type = core::ToSampleType(fields.dataType | fields.bitDepth);
  const bool fits = type && (fields.bands == 1 || fields.bands == 3) && fields.width > 0 &&
                    fields.height > 0 && fields.width <= fields.byteCount * 8 / fields.height &&
                    BandBytes(fields.width * fields.height, *type) * fields.bands == fields.byteCount;
  return fits ? type : std::nullopt;
}

core::ObjectType BufferKind(int64_t attribute) {
  using enum core::ObjectType;
  for (const core::ObjectType kind : {Image, Array, Lut, Kernel}) {
    if ((attribute & static_cast<int64_t>(kind)) != 0)
      return kind;
  }
  return Image;
}

bool ReadBuffer(CExchangeStream& stream, QVL_ID& id, StreamTag tag) {
  const std::optional<int64_t> length = stream.FindItem(tag);
  if (!length)
    return false;
  const std::optional<BufferFields> fields = ReadBufferFields(stream, *length);
  if (fields && fields->byteCount == 0) {
    id = Q_NULL;
    return true;
  }
  const std::optional<core::SampleType> type = fields ? CheckedSampleType(*fields) : std::nullopt;
  if (!type) {
    stream.SetError(StreamError::BadLength);
    return false;
  }

  std::vector<uint8_t> packed(fields->byteCount);
  if (!stream.Read(packed.data(), fields->byteCount))
    return false;
  id = core::AllocateBuffer(BufferKind(fields->attribute), fields->width, fields->height, fields->bands,
                            *type);
  if (id == Q_NULL)
    stream.SetError(StreamError::NoMemory);
  else
    UnpackSamples(packed, *core::FindBuffer(id));
  return !stream.failed();
}

bool WriteCalibration(CExchangeStream& stream, QVL_ID image, StreamTag tag) {
  std::vector<std::byte> payload = core::GetCalibrationRecord(image, stream.version());
  if (payload.empty())
    return false;
  const auto marker = std::as_bytes(std::span(&kCalibrationMarker, 1));
  payload.insert(payload.begin(), marker.begin(), marker.end());
  return stream.WriteItem(tag, {}, payload.data(), std::ssize(payload), StreamDirection::OwnMode);
}

bool ReadCalibration(CExchangeStream& stream, QVL_ID image, StreamTag tag, QVL_ID calibration) {
  uint32_t marker = 0;
  const int64_t recordSize = stream.FindItem(tag).value_or(0) - int64_t{sizeof marker};
  if (recordSize < 0 || !stream.Read(&marker, sizeof marker) || marker != kCalibrationMarker)
    return false;
  std::vector<std::byte> record(recordSize);
  const core::CalibrationServiceTable* services = core::CalibrationServices();
  return services && stream.Read(record.data(), recordSize) &&
         services->setRecordContextId(record, calibration) && core::AttachCalibrationRecord(image, record);
}

}  // namespace

bool StreamImageBuffer(CExchangeStream& stream, QVL_ID& buffer, StreamTag tag, StreamDirection direction) {
  if (stream.Resolve(direction) == StreamDirection::Read)
    return ReadBuffer(stream, buffer, tag);
  return WriteBuffer(stream, buffer, tag, direction);
}

bool StreamImageCalibration(CExchangeStream& stream, QVL_ID image, StreamTag tag, bool useCalibration,
                            QVL_ID calibration) {
  if (stream.Resolve(StreamDirection::OwnMode) != StreamDirection::Read)
    return WriteCalibration(stream, image, tag);
  return ReadCalibration(stream, image, tag,
                         useCalibration ? calibration : core::AttachedCalibrationId(image));
}

}  // namespace qvl::cal
