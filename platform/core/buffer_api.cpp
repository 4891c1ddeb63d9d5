// The Qbuf functions of qvl.h.

#include "platform/core/buffer.h"
#include "platform/core/buffer_copy.h"
#include "platform/core/errors.h"

using namespace qvl::core;

namespace {

// Reports the error itself, so a caller that gets nothing back just returns Q_NULL.
std::optional<SampleType> CheckSampleType(int64_t value) {
  const std::optional<SampleType> type = ToSampleType(value);
  if (!type)
    ReportError(nullptr, ErrorCode::InvalidParameter, u"Invalid sample type.");
  return type;
}

// The buffer, when both it and the caller's pointer are usable.
const ImageBufferInfo* CheckTransfer(QVL_ID id, const void* pointer) {
  // When both the ID and the pointer are bad, only the ID is reported.
  const ImageBufferInfo* const buffer = FindBuffer(id);
  if (buffer == nullptr)
    ReportError(nullptr, ErrorCode::InvalidParameter, u"The identifier does not name a buffer.");
  else if (pointer == nullptr)
    ReportError(nullptr, ErrorCode::InvalidParameter, u"The pointer cannot be null.");
  // A bad ID has already left `buffer` null, so either failure gives null.
  return pointer != nullptr ? buffer : nullptr;
}

}  // namespace

QVL_ID QbufCreate(int64_t kind, int64_t width, int64_t height, int64_t bands, int64_t type) {
  return RunPublicCall([&]() -> QVL_ID {
    const std::optional<SampleType> sampleType = CheckSampleType(type);
    // The kind is converted unchecked, since AllocateBuffer refuses those that are no buffer kind.
    // It does not test the sample type, which is why that is checked here.
    return sampleType ? AllocateBuffer(ObjectType{kind}, width, height, bands, *sampleType) : Q_NULL;
  });
}

QVL_ID QbufWrap(void* pixels, int64_t width, int64_t height, int64_t rowBytes, int64_t type) {
  return RunPublicCall([&]() -> QVL_ID {
    const std::optional<SampleType> sampleType = CheckSampleType(type);
    // The pixels stay the caller's, and later writes to the buffer go straight into them.
    return sampleType ? WrapBuffer(ObjectType::Image, pixels, width, height, rowBytes, *sampleType) : Q_NULL;
  });
}

QVL_ID QbufRegion(QVL_ID parent, int64_t x, int64_t y, int64_t width, int64_t height) {
  return RunPublicCall([&] { return AllocateRegion(parent, {x, y, width, height}); });
}

// Reads width * height * bands samples with no gaps between rows: 614400 bytes for 640 x 480 in
// one 16-bit band.
void QbufWrite(QVL_ID id, const void* samples) {
  RunPublicCall([&] {
    if (const ImageBufferInfo* const buffer = CheckTransfer(id, samples))
      WriteSamples(*buffer, samples);
  });
}

// The caller's memory must have room for the whole buffer, packed in the same way. Padding between
// rows is not copied.
void QbufRead(QVL_ID id, void* samples) {
  RunPublicCall([&] {
    if (const ImageBufferInfo* const buffer = CheckTransfer(id, samples))
      ReadSamples(*buffer, samples);
  });
}

void QbufDescribe(QVL_ID id, QbufShape* shape) {
  RunPublicCall([&] {
    // On failure the caller's shape is left as it was.
    if (const ImageBufferInfo* const buffer = CheckTransfer(id, shape))
      *shape = {buffer->width, buffer->height, buffer->bands, static_cast<int64_t>(buffer->type)};
  });
}
