/*
 * Gives libtiff a set of callbacks that treat a span or a growing byte table as a file. Open hands
 * libtiff the object's own address, and each callback turns that handle back into the object and
 * works at the shared position_. The object must therefore stay in place until the TIFF is closed.
 */
#include "persist/imagefile/tiff_memory_stream.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace qvl::cal::imagefile {

TIFF* TiffMemoryStream::Open(const char* mode, TIFFOpenOptions* options) {
  const auto close = [](thandle_t) { return 0; };
  return TIFFClientOpenExt("MemStream", mode, this, Read, Write, Seek, close, Size, nullptr, nullptr,
                           options);
}

tmsize_t TiffMemoryStream::Read(thandle_t stream, void* bytes, tmsize_t count) {
  auto& self = *static_cast<TiffMemoryStream*>(stream);
  // This test also keeps the subtraction below from wrapping, since a seek may leave the position
  // past the end.
  if (count < 0 || self.position_ >= self.contents_.size())
    return 0;
  const size_t available = std::min<size_t>(count, self.contents_.size() - self.position_);
  std::copy_n(self.contents_.data() + self.position_, available, static_cast<uint8_t*>(bytes));
  self.position_ += available;
  return static_cast<tmsize_t>(available);
}

tmsize_t TiffMemoryStream::Write(thandle_t stream, void* bytes, tmsize_t count) {
  auto& self = *static_cast<TiffMemoryStream*>(stream);
  if (self.output_ == nullptr || count < 0 || self.position_ > self.output_->max_size())
    return 0;
  try {
    // The table only grows: rewriting bytes in the middle keeps its size, and a write beyond the
    // end fills the gap with zeros.
    self.output_->resize(std::max(self.output_->size(), self.position_ + count));
  } catch (const std::exception&) {
    return 0;  // Nothing may be thrown through libtiff, which reports the short write itself.
  }
  std::copy_n(static_cast<const uint8_t*>(bytes), count, self.output_->data() + self.position_);
  // Resizing may have moved the bytes, so the view must be taken anew before the next read or size
  // query.
  self.contents_ = *self.output_;
  self.position_ += count;
  return count;
}

toff_t TiffMemoryStream::Seek(thandle_t stream, toff_t offset, int origin) {
  auto& self = *static_cast<TiffMemoryStream*>(stream);
  const uint64_t base = origin == SEEK_END ? self.contents_.size() : origin == SEEK_CUR ? self.position_ : 0;
  // The offset is unsigned, so a step back arrives wrapped, and the addition wraps it back: from
  // 10, a step of -4 gives 6.
  return self.position_ = base + offset;
}

toff_t TiffMemoryStream::Size(thandle_t stream) {
  return static_cast<TiffMemoryStream*>(stream)->contents_.size();
}

}  // namespace qvl::cal::imagefile
