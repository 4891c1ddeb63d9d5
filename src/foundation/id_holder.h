// Holders of the core's IDs, so that every way out of an operation frees its temporaries.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/core/buffer.h"
#include "platform/core/objects.h"

namespace qvl::cal {

enum class Ownership { Owned, NotOwned };

// Holds an object of any kind; the core knows how each is freed.
class IdHolder {
 public:
  IdHolder() = default;
  explicit IdHolder(QVL_ID id, Ownership ownership = Ownership::Owned)
      : heldId_(id), notOwned_(ownership == Ownership::NotOwned) {}
  IdHolder(IdHolder&& other) noexcept
      : heldId_(std::exchange(other.heldId_, Q_NULL)), notOwned_(other.notOwned_) {}
  IdHolder& operator=(IdHolder&& other) noexcept {
    const bool notOwned = other.notOwned_;
    AssignHeldId(other.Detach(), notOwned ? Ownership::NotOwned : Ownership::Owned);
    return *this;
  }
  ~IdHolder() { FreeHeld(); }

  QVL_ID heldId() const { return heldId_; }
  bool notOwned() const { return notOwned_; }
  explicit operator bool() const { return heldId_ != Q_NULL; }

  void AssignHeldId(QVL_ID id, Ownership ownership = Ownership::Owned) {
    if (id != heldId_)
      FreeHeld();
    heldId_ = id;
    notOwned_ = ownership == Ownership::NotOwned;
  }

  void ReleaseHeldId() { AssignHeldId(Q_NULL, Ownership::NotOwned); }

  // Gives the ID up without freeing it.
  QVL_ID Detach() { return std::exchange(heldId_, Q_NULL); }

 private:
  void FreeHeld() const {
    if (heldId_ != Q_NULL && !notOwned_)
      core::FreeObject(heldId_);
  }

  QVL_ID heldId_ = Q_NULL;
  bool notOwned_ = false;
};

// Holds a buffer and points at its record: `holder->width`, `Erode(*holder, ...)`. An allocation that fails
// is reported by the core and leaves the holder empty.
class CBufferIdHolder {
 public:
  CBufferIdHolder() = default;
  explicit CBufferIdHolder(QVL_ID id, Ownership ownership = Ownership::Owned) { AssignHeldId(id, ownership); }
  // A move hands the record over with the ID.
  CBufferIdHolder(CBufferIdHolder&& other) noexcept
      : holder_(std::move(other.holder_)), bufferInfo_(std::exchange(other.bufferInfo_, nullptr)) {}
  CBufferIdHolder& operator=(CBufferIdHolder&& other) noexcept {
    holder_ = std::move(other.holder_);
    bufferInfo_ = std::exchange(other.bufferInfo_, nullptr);
    return *this;
  }

  static CBufferIdHolder Allocate(int64_t width, int64_t height, core::SampleType type, int64_t bands = 1,
                                  core::ObjectType kind = core::ObjectType::Image) {
    return CBufferIdHolder(core::AllocateBuffer(kind, width, height, bands, type));
  }

  static CBufferIdHolder Region(QVL_ID parent, const core::Rectangle& area) {
    return CBufferIdHolder(core::AllocateRegion(parent, area));
  }

  QVL_ID heldId() const { return holder_.heldId(); }
  // Forgotten when an owned buffer is freed. A borrowed one that the holder lets go of keeps its record
  // here, and the holder still counts as holding it.
  const core::ImageBufferInfo* bufferInfo() const { return bufferInfo_; }
  const core::ImageBufferInfo& operator*() const { return *bufferInfo(); }
  const core::ImageBufferInfo* operator->() const { return bufferInfo(); }
  explicit operator bool() const { return bufferInfo() != nullptr; }

  void AssignHeldId(QVL_ID id, Ownership ownership = Ownership::Owned) {
    if (id != heldId() && holder_ && !holder_.notOwned())
      bufferInfo_ = nullptr;
    holder_.AssignHeldId(id, ownership);
    if (id != Q_NULL)
      bufferInfo_ = core::FindBuffer(id);
  }

  void ReleaseHeldId() { AssignHeldId(Q_NULL, Ownership::NotOwned); }
  QVL_ID Detach() { return holder_.Detach(); }

 private:
  IdHolder holder_;
  const core::ImageBufferInfo* bufferInfo_ = nullptr;
};

// Copies the source to the destination where the mask is set, by way of a buffer of the destination's bands
// and type. The source may therefore overlap the destination.
void ProcessThroughColourCopy(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                              const core::ImageBufferInfo& mask);

}  // namespace qvl::cal
