// Buffers: images, arrays, lookup tables and kernels. All lie in host memory, top row first.
#pragma once

#include <qvl/qvl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/core/objects.h"
#include "platform/core/sample_type.h"

namespace qvl::core {

struct Rectangle {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;

  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// Where a buffer's samples are. The core's own record of a buffer stays at one address until the buffer is
// freed; a copy is a plain view, which needs no ID. Constness is that of the record, not of the samples.
struct ImageBufferInfo {
  QVL_ID id = Q_NULL;
  ObjectType kind = ObjectType::Image;
  int64_t width = 0;
  int64_t height = 0;
  int64_t bands = 1;  // 1 or 3, each a plane of its own
  SampleType type = SampleType::UInt8;
  std::byte* data = nullptr;
  int64_t pitch = 0;      // in samples, from one row to the next; nothing beyond `width` may be touched
  int64_t bandPitch = 0;  // in samples, from one band to the next
  int64_t offsetX = 0;    // of a region, within the buffer that owns the samples
  int64_t offsetY = 0;

  std::byte* RowBytes(int64_t y, int64_t band = 0) const {
    return data + (y * pitch + band * bandPitch) * BytesPerSample(type);
  }

  template <class Sample>
  Sample* Row(int64_t y, int64_t band = 0) const {
    return reinterpret_cast<Sample*>(data) + y * pitch + band * bandPitch;
  }

  bool Contains(const Rectangle& area) const {
    return area.x >= 0 && area.y >= 0 && area.width > 0 && area.height > 0 && area.width <= width - area.x &&
           area.height <= height - area.y;
  }

  // A view of a rectangle that lies inside. It keeps this buffer's ID.
  ImageBufferInfo View(const Rectangle& area) const {
    ImageBufferInfo view = *this;
    view.data = RowBytes(area.y) + area.x * BytesPerSample(type);
    view.width = area.width;
    view.height = area.height;
    view.offsetX += area.x;
    view.offsetY += area.y;
    return view;
  }

  ImageBufferInfo Band(int64_t band) const {
    ImageBufferInfo view = *this;
    view.data = RowBytes(0, band);
    view.bands = 1;
    return view;
  }
};

// These give a new ID, or report why not and give Q_NULL. New samples are zero. FreeObject frees a buffer.
QVL_API QVL_ID AllocateBuffer(ObjectType kind, int64_t width, int64_t height, int64_t bands, SampleType type);

inline QVL_ID AllocateImage(int64_t width, int64_t height, SampleType type) {
  return AllocateBuffer(ObjectType::Image, width, height, 1, type);
}

// One band over the caller's memory.
QVL_API QVL_ID WrapBuffer(ObjectType kind, void* samples, int64_t width, int64_t height, int64_t rowBytes,
                          SampleType type);

// Shares the parent's samples, even after the parent is freed, and inherits its calibration.
QVL_API QVL_ID AllocateRegion(QVL_ID parent, const Rectangle& area);

// Points a region at another rectangle of its parent, updating its record in place.
QVL_API bool MoveRegion(QVL_ID region, const Rectangle& area);

// Null unless the ID names a live buffer.
QVL_API const ImageBufferInfo* FindBuffer(QVL_ID id);

// Counts the writes to a buffer's samples, through it or through any buffer that shares them, so that a
// result can tell that it is out of date. Whoever writes through a row pointer marks it.
QVL_API void MarkWritten(const ImageBufferInfo& buffer);
QVL_API uint64_t WriteCount(const ImageBufferInfo& buffer);

// Whether the two may have samples in common.
QVL_API bool Overlap(const ImageBufferInfo& a, const ImageBufferInfo& b);

}  // namespace qvl::core
