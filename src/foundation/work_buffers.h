#pragma once

#include <cstdint>
#include <vector>

#include "foundation/id_holder.h"
#include "foundation/table.h"

namespace qvl::cal {

// `current` when that is enough, else the larger of the request and one and a half times `current`.
int64_t GrowByHalf(int64_t current, int64_t requested);

// A work image whose size changes often: a main buffer that only grows, and a child region of it with the
// size last asked for. After a failed allocation, which the core reports, the child is not valid.
class WorkBufferSet {
 public:
  explicit WorkBufferSet(core::SampleType bufferType) : bufferType_(bufferType) {}

  bool childValid() const { return childValid_; }
  const core::ImageBufferInfo& childBuffer() const { return *childBuffer_; }  // only while it is valid
  const core::ImageBufferInfo* mainBuffer() const { return mainBuffer_.bufferInfo(); }
  int64_t extraInUse() const { return extraInUse_; }

  // Returns whether the child is valid. 0 x 0 makes it invalid and keeps the buffers.
  bool ResizeWorkBuffers(int64_t width, int64_t height, Contents contents = Contents::Discard);

  // Grows the main buffer to exactly what is needed, and never shrinks it.
  void EnsureWorkBufferSize(int64_t width, int64_t height, Contents contents = Contents::Discard);

  // Cuts the main buffer down to the child, or frees everything when the child is not valid.
  void CompactWorkBuffers(Contents contents = Contents::Keep);

  // Hands out a further region of the main buffer, valid until that is reallocated; null on failure. A region
  // that was given back is used again, and stays where it was unless `moveReused`.
  const core::ImageBufferInfo* AcquireExtraChild(const core::Rectangle& area, bool moveReused = true);

  // Returns the place that the region had among those in use, or -1 when it is none of them.
  int64_t ReleaseExtraChild(const core::ImageBufferInfo& child);

 private:
  bool ReallocateMainBuffer(int64_t width, int64_t height, Contents contents);
  void ReleaseExtraChildren();

  core::SampleType bufferType_;
  bool childValid_ = false;
  CBufferIdHolder mainBuffer_;
  CBufferIdHolder childBuffer_;
  std::vector<CBufferIdHolder> extraChildren_;  // those in use come first
  int64_t extraInUse_ = 0;
};

}  // namespace qvl::cal
