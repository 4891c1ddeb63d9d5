#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>

#include "foundation/fatal_error.h"
#include "foundation/point.h"

namespace qvl::cal {

enum class Contents { Keep, Discard };        // whether the elements survive a reallocation
enum class EmptyStorage { Release, Retain };  // what becomes of the storage when the count drops to 0

// The family's growable table. Capacities are multiples of a growth step, and a growth beyond the step
// multiplies the step by a growth factor. Both are 1 by default, so a table grows to exactly the count asked
// for: reserve, or set a factor, before appending in a loop.
//
// New elements of plain types are not initialised. Running out of memory ends the process.
template <class T>
class CTable1D {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  CTable1D() = default;
  explicit CTable1D(int64_t count) { SetTableCount(count); }
  CTable1D(int64_t count, const T& value) : CTable1D(count) { FillTable(value); }
  CTable1D(std::initializer_list<T> values) { Assign({values.begin(), values.size()}); }
  explicit CTable1D(std::span<const T> values) { Assign(values); }
  CTable1D(const CTable1D& other) { *this = other; }
  CTable1D(CTable1D&& other) noexcept { swap(other); }
  ~CTable1D() { FreeStorage(); }

  CTable1D& operator=(const CTable1D& other) {
    if (this != &other) {
      growthStep_ = other.growthStep_;
      initialGrowthStep_ = other.initialGrowthStep_;
      growthFactor_ = other.growthFactor_;
      Assign(other);
    }
    return *this;
  }

  CTable1D& operator=(CTable1D&& other) noexcept {
    CTable1D(std::move(other)).swap(*this);
    return *this;
  }

  void swap(CTable1D& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
    std::swap(growthStep_, other.growthStep_);
    std::swap(initialGrowthStep_, other.initialGrowthStep_);
    std::swap(growthFactor_, other.growthFactor_);
  }

  friend bool operator==(const CTable1D& a, const CTable1D& b) { return std::ranges::equal(a, b); }

  int64_t count() const { return count_; }
  int64_t capacity() const { return capacity_; }
  int64_t lastIndex() const { return count_ - 1; }
  size_t size() const { return static_cast<size_t>(count_); }
  bool empty() const { return count_ == 0; }

  T* data() { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* data() const { return data_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

  T& operator[](int64_t index) { return data_[Checked(index)]; }
  const T& operator[](int64_t index) const { return data_[Checked(index)]; }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[lastIndex()]; }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[lastIndex()]; }
  T ElementOrZero(int64_t index) const { return index >= 0 && index < count_ ? data_[index] : T{}; }
  T LastOrZero() const { return ElementOrZero(lastIndex()); }

  int64_t growthStep() const { return growthStep_; }
  int64_t initialGrowthStep() const { return initialGrowthStep_; }
  int64_t growthFactor() const { return growthFactor_; }
  void SetGrowthStep(int64_t step) { growthStep_ = initialGrowthStep_ = std::max<int64_t>(step, 1); }
  void SetGrowthFactor(int64_t factor) { growthFactor_ = std::max<int64_t>(factor, 1); }

  int64_t RoundUpToGrowthStep(int64_t count) const {
    const int64_t excess = count % growthStep_;
    return excess == 0 ? count : count + (growthStep_ - excess);
  }

  // Makes both the capacity and the count exactly `capacity`.
  void Resize(int64_t capacity, Contents contents = Contents::Keep) {
    if (capacity != capacity_)
      Reallocate(std::max<int64_t>(capacity, 0), contents);
    count_ = capacity_;
  }

  // Shrinking keeps the storage, and the elements beyond the count live on in it until it is reallocated or
  // released, unless nothing is left and it is to be released.
  void SetTableCount(int64_t count, Contents contents = Contents::Keep,
                     EmptyStorage storage = EmptyStorage::Release) {
    assert(count >= 0);
    if (count > capacity_)
      Grow(count, contents);
    else if (count == 0 && storage == EmptyStorage::Release)
      Resize(0);
    count_ = count;
  }

  void GrowTableBy(int64_t count) { SetTableCount(count_ + count); }
  void ShrinkTableBy(int64_t count) { SetTableCount(count_ - count); }
  void Clear() { SetTableCount(0, Contents::Keep, EmptyStorage::Retain); }

  // Back to the state of a new table without freeing the storage, which the caller takes over: its
  // `capacity()` elements are constructed, and it is released with std::destroy_n and std::free.
  [[nodiscard]] T* ResetTable() {
    T* const storage = std::exchange(data_, nullptr);
    count_ = capacity_ = 0;
    growthStep_ = initialGrowthStep_ = growthFactor_ = 1;
    return storage;
  }

  void ReserveTableCapacity(int64_t count) {
    if (count > capacity_)
      Grow(count, Contents::Keep);
  }

  // By value, because the argument may be an element of this table.
  T& AppendToTable(T value) {
    GrowTableBy(1);
    return back() = std::move(value);
  }

  // `values` may be a part of this table.
  void Assign(std::span<const T> values) {
    const int64_t count = std::ssize(values);
    if (count > capacity_)
      Grow(count, Contents::Discard);
    if (values.data() != data_)
      std::ranges::copy(values, data_);
    SetTableCount(count);
  }

  void RemoveElements(int64_t index, int64_t count) {
    assert(index >= 0 && count >= 0 && index + count <= count_);
    if (count == 0)
      return;
    std::move(begin() + index + count, end(), begin() + index);
    ShrinkTableBy(count);
  }

  int64_t FillTable(const T& value) {
    std::fill(begin(), end(), value);
    return count_;
  }

 private:
  int64_t Checked(int64_t index) const {
    assert(index >= 0 && index < count_);
    return index;
  }

  void Grow(int64_t count, Contents contents) {
    Reallocate(RoundUpToGrowthStep(count), contents);
    if (capacity_ > growthStep_)
      growthStep_ *= growthFactor_;
  }

  void Reallocate(int64_t capacity, Contents contents) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    ScopedBlockOwner block(capacity == 0 ? nullptr : AllocateArrayOrDie(capacity, sizeof(T)));
    T* const elements = static_cast<T*>(block.get());
    std::uninitialized_default_construct_n(elements, capacity);
    count_ = contents == Contents::Keep ? std::min(count_, capacity) : 0;
    if (capacity > 0)
      std::move(data_, data_ + count_, elements);
    else
      growthStep_ = initialGrowthStep_;
    FreeStorage();
    data_ = static_cast<T*>(block.release());
    capacity_ = capacity;
  }

  void FreeStorage() {
    std::destroy_n(data_, capacity_);
    std::free(data_);
  }

  T* data_ = nullptr;  // all `capacity_` elements are constructed
  int64_t count_ = 0;
  int64_t capacity_ = 0;
  int64_t growthStep_ = 1;
  int64_t initialGrowthStep_ = 1;
  int64_t growthFactor_ = 1;
};

// New elements are (0, 0).
using CPoint2dList = CTable1D<Point2d>;

// Like memcpy, but either pointer may be null when there is nothing to copy.
inline void* CopyBytes(void* destination, const void* source, size_t size) {
  std::copy_n(static_cast<const std::byte*>(source), size, static_cast<std::byte*>(destination));
  return destination;
}

}  // namespace qvl::cal
