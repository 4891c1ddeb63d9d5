/*
 * Keeps one main allocation and carves regions out of it, so that most size changes only move a
 * region. Resizing, ensuring and compacting all go through ReallocateMainBuffer, which rebuilds
 * the child in the new allocation and drops the extra regions. Pointers handed out earlier must
 * therefore be fetched again after a change of the main size.
 */
#include "foundation/work_buffers.h"

#include <algorithm>

#include "platform/core/buffer_copy.h"

namespace qvl::cal {

int64_t GrowByHalf(int64_t current, int64_t requested) {
  // From 100, a request for 120 gives 150 and one for 200 gives 200. From 0 the request is taken
  // exactly.
  return current >= requested ? current : std::max(current + current / 2, requested);
}

bool WorkBufferSet::ResizeWorkBuffers(int64_t width, int64_t height, Contents contents) {
  if (width == 0 && height == 0)
    return childValid_ = false;
  if (!ReallocateMainBuffer(GrowByHalf(mainBuffer_ ? mainBuffer_->width : 0, width),
                            GrowByHalf(mainBuffer_ ? mainBuffer_->height : 0, height), contents))
    return false;
  const core::Rectangle area{0, 0, width, height};
  // A reallocation carries over a valid child at its old size, so it may still need the move
  // below.
  if (!childBuffer_)
    childBuffer_ = CBufferIdHolder::Region(mainBuffer_.heldId(), area);
  else if (childBuffer_->width != width || childBuffer_->height != height)
    return childValid_ = core::MoveRegion(childBuffer_.heldId(), area);
  return childValid_ = static_cast<bool>(childBuffer_);
}

void WorkBufferSet::EnsureWorkBufferSize(int64_t width, int64_t height, Contents contents) {
  ReallocateMainBuffer(mainBuffer_ ? std::max(mainBuffer_->width, width) : width,
                       mainBuffer_ ? std::max(mainBuffer_->height, height) : height, contents);
}

void WorkBufferSet::CompactWorkBuffers(Contents contents) {
  if (childValid_) {
    ReallocateMainBuffer(childBuffer_->width, childBuffer_->height, contents);
    return;
  }
  ReleaseExtraChildren();
  childBuffer_.ReleaseHeldId();
  mainBuffer_.ReleaseHeldId();
}

const core::ImageBufferInfo* WorkBufferSet::AcquireExtraChild(const core::Rectangle& area, bool moveReused) {
  if (extraInUse_ == std::ssize(extraChildren_)) {
    CBufferIdHolder child = CBufferIdHolder::Region(mainBuffer_.heldId(), area);
    if (!child)
      return nullptr;
    extraChildren_.push_back(std::move(child));
  } else if (moveReused && !core::MoveRegion(extraChildren_[extraInUse_].heldId(), area)) {
    return nullptr;
  }
  return extraChildren_[extraInUse_++].bufferInfo();
}

int64_t WorkBufferSet::ReleaseExtraChild(const core::ImageBufferInfo& child) {
  for (int64_t index = 0; index < extraInUse_; ++index) {
    if (extraChildren_[index].heldId() == child.id) {
      // Swapping with the last one in use keeps those in use at the front: releasing A from A, B,
      // C leaves C, B in use and A spare.
      std::swap(extraChildren_[index], extraChildren_[--extraInUse_]);
      return index;
    }
  }
  return -1;
}

bool WorkBufferSet::ReallocateMainBuffer(int64_t width, int64_t height, Contents contents) {
  if (mainBuffer_ && mainBuffer_->width == width && mainBuffer_->height == height)
    return true;
  // The old buffers stay held until the new one exists, as the copy reads from them and a failure
  // must not lose them.
  CBufferIdHolder main = CBufferIdHolder::Allocate(width, height, bufferType_);
  if (!main)
    return childValid_ = false;
  CBufferIdHolder child;
  if (childValid_) {
    child = CBufferIdHolder::Region(
        main.heldId(), {0, 0, std::min(childBuffer_->width, width), std::min(childBuffer_->height, height)});
    if (child && contents == Contents::Keep)
      core::CopyBuffer(*childBuffer_, *child);
  }
  // Regions go before the main buffer that they lie in.
  ReleaseExtraChildren();
  childBuffer_ = std::move(child);
  mainBuffer_ = std::move(main);
  childValid_ = static_cast<bool>(childBuffer_);
  return true;
}

void WorkBufferSet::ReleaseExtraChildren() {
  extraChildren_.clear();
  extraInUse_ = 0;
}

}  // namespace qvl::cal
