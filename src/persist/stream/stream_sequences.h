// The items of an exchange stream that hold a list: a count field, then the elements. The rules are those of
// stream_items.h, except that a list which cannot be read comes back empty. A count never exceeds what the
// stream holds, so reading allocates no more than the stream's own size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "foundation/table.h"
#include "persist/stream/exchange_stream.h"
#include "persist/stream/stream_items.h"

namespace qvl::cal {

class CDenseMatrix;

namespace detail {

bool WriteCountedItem(CExchangeStream& stream, const void* elements, int64_t count, int64_t elementSize,
                      StreamTag tag, StreamDirection direction);

// Returns the item's count, and leaves the stream on its first element.
std::optional<int64_t> FindCountedItem(CExchangeStream& stream, int64_t elementSize, StreamTag tag);

template <typename T>
void SetCount(std::vector<T>& list, int64_t count) {
  list.resize(count);
}

template <typename T>
void SetCount(CTable1D<T>& list, int64_t count) {
  list.SetTableCount(count);
}

template <typename List>
bool StreamList(CExchangeStream& stream, List& list, StreamTag tag, StreamDirection direction) {
  using Element = std::remove_pointer_t<decltype(list.data())>;
  static_assert(std::is_trivially_copyable_v<Element>);
  if (stream.Resolve(direction) != StreamDirection::Read)
    return WriteCountedItem(stream, list.data(), list.size(), sizeof(Element), tag, direction);

  const std::optional<int64_t> count = FindCountedItem(stream, sizeof(Element), tag);
  SetCount(list, count.value_or(0));
  if (count && stream.Read(list.data(), *count * sizeof(Element)))
    return true;
  SetCount(list, 0);
  return false;
}

// Integers of one width in memory and of another, Stored, in the stream.
template <typename Stored, typename List>
bool StreamConvertedList(CExchangeStream& stream, List& list, StreamTag tag, StreamDirection direction) {
  using Element = std::remove_pointer_t<decltype(list.data())>;
  const auto overflow = [&] {
    stream.SetOverflowed();
    return false;
  };
  std::vector<Stored> stored;
  if (stream.Resolve(direction) != StreamDirection::Read) {
    if (!stream.failed() && !std::all_of(list.begin(), list.end(), FitsIn32Bits))
      return overflow();
    stored.assign(list.begin(), list.end());
    return StreamList(stream, stored, tag, direction);
  }

  SetCount(list, 0);
  if (!StreamList(stream, stored, tag, direction))
    return false;
  const auto fits = [](int64_t value) { return static_cast<int64_t>(static_cast<Element>(value)) == value; };
  if (!std::all_of(stored.begin(), stored.end(), fits))
    return overflow();
  SetCount(list, std::ssize(stored));
  std::copy(stored.begin(), stored.end(), list.begin());
  return true;
}

template <typename List>
bool StreamWidenedList(CExchangeStream& stream, List& list, StreamTag tag, StreamDirection direction) {
  using Element = std::remove_pointer_t<decltype(list.data())>;
  static_assert(std::is_integral_v<Element> && sizeof(Element) > 1);
  if (sizeof(Element) == stream.fieldWidth())
    return StreamList(stream, list, tag, direction);
  if (sizeof(Element) == sizeof(int64_t))
    return StreamConvertedList<int32_t>(stream, list, tag, direction);
  return StreamConvertedList<int64_t>(stream, list, tag, direction);
}

}  // namespace detail

// Arrays, vectors and tables share one format, so that what one wrote another can read.

template <typename T>
bool StreamVector(CExchangeStream& stream, std::vector<T>& values, StreamTag tag,
                  StreamDirection direction = StreamDirection::OwnMode) {
  return detail::StreamList(stream, values, tag, direction);
}

template <typename T>
bool StreamTable(CExchangeStream& stream, CTable1D<T>& table, StreamTag tag,
                 StreamDirection direction = StreamDirection::OwnMode) {
  return detail::StreamList(stream, table, tag, direction);
}

// Reading makes a new array, which is null for a count of 0.
template <typename T>
bool StreamArray(CExchangeStream& stream, std::unique_ptr<T[]>& array, int64_t& count, StreamTag tag,
                 StreamDirection direction = StreamDirection::OwnMode) {
  if (stream.Resolve(direction) != StreamDirection::Read)
    return detail::WriteCountedItem(stream, array.get(), count, sizeof(T), tag, direction);

  const std::optional<int64_t> found = detail::FindCountedItem(stream, sizeof(T), tag);
  count = found.value_or(0);
  array = count > 0 ? std::make_unique<T[]>(count) : nullptr;
  return found && stream.Read(array.get(), count * sizeof(T));
}

bool StreamDoubleArray(CExchangeStream& stream, std::vector<double>& values, StreamTag tag);
bool StreamDoubleTable(CExchangeStream& stream, CTable1D<double>& table, StreamTag tag);

// For an array or a table. Only writes or sizes; on a stream that reads it is false.
bool WriteDoubleArray(CExchangeStream& stream, std::span<const double> values, StreamTag tag);
std::optional<std::vector<double>> ReadDoubleArray(CExchangeStream& stream, StreamTag tag);

// In these three an element is one field wide, or 8 bytes for a 16-bit table. One that does not fit sets the
// overflow flag, and the whole item is then neither written nor read.
bool StreamInt32Array(CExchangeStream& stream, std::vector<int32_t>& values, StreamTag tag,
                      StreamDirection direction = StreamDirection::OwnMode);
bool StreamInt64Array(CExchangeStream& stream, std::vector<int64_t>& values, StreamTag tag,
                      StreamDirection direction = StreamDirection::OwnMode);

template <std::integral T>
bool StreamWidenedTable(CExchangeStream& stream, CTable1D<T>& table, StreamTag tag,
                        StreamDirection direction = StreamDirection::OwnMode) {
  return detail::StreamWidenedList(stream, table, tag, direction);
}

// A row count and a column count, then the elements row by row.
bool StreamMatrix(CExchangeStream& stream, CDenseMatrix& matrix, StreamTag tag,
                  StreamDirection direction = StreamDirection::OwnMode);

// Reads a list of bytes without a copy. It points into the block of a memory stream; a file stream has none.
std::optional<std::span<const std::byte>> BorrowByteArray(CExchangeStream& stream, StreamTag tag);

}  // namespace qvl::cal
